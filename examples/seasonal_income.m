% SEASONAL_INCOME  A farm household's year: ringpath and ringsmooth side by side.
%
% Income arrives mostly at two harvests. ringpath gives the plan of an
% impatient household that may not borrow: consumption falls between
% harvests, and its assets run down to zero just before the main harvest
% (the early crop's income is saved towards it, not spent at once).
% ringsmooth gives the path of constant consumption that the present value
% of the repeated year supports, with assets zero where that value peaks.
% Writes seasonal_income.png.

weeks = 52;
t = (1:weeks)';
income = 0.6 + 0.2 * cos(2 * pi * t / weeks);          % off-farm work, all year
income(8:12) = income(8:12) + 1.2;                     % an early crop
income(30:38) = income(30:38) + 3;                      % the main harvest
R = 1.001;                                              % weekly gross interest
beta = 0.985;                                           % weekly discount factor: impatient
sigma = 2;                                              % curvature of utility

% Borrowing-limited plan. Row i of A and C belongs to week k + i - 1 (around
% the year); put them back in calendar order.
[A, C, k] = ringpath(income, R, beta, sigma);
week = mod(k - 1 + (0:weeks - 1)', weeks) + 1;
assets_limited(week, 1) = A(1:weeks);
consumption_limited(week, 1) = C;

% Constant consumption, assets zero at week ks.
[assets_smooth, ks, v] = ringsmooth(income, R);
next = [assets_smooth(2:end); assets_smooth(1)];
consumption_smooth = R * assets_smooth + income - next;  % the budget, week by week
consumption_smooth(ks - 1 + (ks == 1) * weeks) = NaN;     % the step that closes the ring is not computed

fprintf('borrowing-limited plan starts in week %d; consumption %.3f to %.3f\n', k, min(C), max(C));
fprintf('smooth path: zero assets in week %d, present value %.2f\n', ks, v);

f = example_figure(900, 620);
subplot(2, 1, 1);
hold on;
plot(t, income, '-', 'color', [0.45 0.45 0.45], 'linewidth', 1.5);
plot(t, consumption_limited, 'b-', 'linewidth', 3);
plot(t, consumption_smooth, 'r--', 'linewidth', 2);
legend('income', 'consumption, no borrowing (ringpath)', 'constant consumption (ringsmooth)', 'location', 'northwest');
xlim([1 weeks]); ylabel('per week'); title('A seasonal income profile'); grid on; box on;
subplot(2, 1, 2);
hold on;
plot(t, assets_limited, 'b-', 'linewidth', 3);
plot(t, assets_smooth, 'r--', 'linewidth', 2);
legend('assets, no borrowing (ringpath)', 'assets, constant consumption (ringsmooth)', 'location', 'northwest');
xlim([1 weeks]); xlabel('week of the year'); ylabel('assets at the start of the week'); grid on; box on;
save_example_figure(f, 'seasonal_income');
