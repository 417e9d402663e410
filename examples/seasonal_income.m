% SEASONAL_INCOME  A farm household's year: ringpath and ringsmooth side by side.
%
% Income arrives mostly at two harvests. ringpath gives the plan of an
% impatient household that may not borrow: consumption falls between
% harvests, and its assets run down to zero just before the main harvest
% (the early crop's income is saved towards it, not spent at once).
% ringsmooth gives the path of constant consumption that the present value
% of the repeated year supports, with assets zero where that value peaks.
% Income is measured in units of its mean (mean weekly income = 1), as the
% functions' absolute tolerances ask. Writes seasonal_income.png.

saved = example_session();                     % put back at the end
weeks = 52;
t = (1:weeks)';
income = 0.6 + 0.2 * cos(2 * pi * t / weeks);          % off-farm work, all year
early = 8:12;                                          % an early crop
main = 30:38;                                          % the main harvest
income(early) = income(early) + 1.2;
income(main) = income(main) + 3;
income = income / mean(income);                        % mean weekly income = 1
R = 1.001;                                              % weekly gross interest
beta = 0.985;                                           % weekly discount factor: impatient
sigma = 2;                                              % curvature of utility

% Borrowing-limited plan. Row i of A and C belongs to week k + i - 1 (around
% the year); put them back in calendar order.
[A, C, k] = ringpath(income, R, beta, sigma);
week = mod(k - 1 + (0:weeks - 1)', weeks) + 1;
assets_limited(week, 1) = A(1:weeks);
consumption_limited(week, 1) = C;

% Constant consumption, assets zero at week ks: the interest on the value
% of the repeated year at ks.
[assets_smooth, ks, v] = ringsmooth(income, R);
consumption_smooth = (1 - 1 / R) * v * ones(weeks, 1);

fprintf('borrowing-limited plan starts in week %d; consumption %.3f to %.3f\n', k, min(C), max(C));
fprintf('smooth path: zero assets in week %d, present value %.2f, consumption %.3f\n', ks, v, consumption_smooth(1));

% Per-week flows are drawn as steps over their week [i, i + 1); assets at the
% start of week i at i.
edges = [t; weeks + 1];
step = @(x) [x; x(end)];
shade = @(w, top, colour) patch([w(1) w(end) + 1 w(end) + 1 w(1)], [0 0 top top], colour, 'edgecolor', 'none');
f = example_figure(900, 680);
for panel = 1:2
  subplot(2, 1, panel);
  hold on;
  top = [3.9 21];   % the bands stop below the legends
  top = top(panel);
  shade(early, top, [0.93 0.90 0.80]);
  shade(main, top, [0.93 0.90 0.80]);
  plot([k k], [0 top], 'b--', 'linewidth', 1.5);
  if ks ~= k
    plot([ks ks], [0 top], 'r--', 'linewidth', 1.5);
  end
end
subplot(2, 1, 1);
h = zeros(1, 3);
h(1) = stairs(edges, step(income), '-', 'color', [0.4 0.4 0.4], 'linewidth', 1.5);
h(2) = stairs(edges, step(consumption_limited), 'b-', 'linewidth', 3);
h(3) = stairs(edges, step(consumption_smooth), 'r--', 'linewidth', 2);
text(mean(early) + 0.5, 2.0, 'early crop', 'horizontalalignment', 'center', 'fontsize', 9);
text(mean(main) + 0.5, 3.3, 'main harvest', 'horizontalalignment', 'center', 'fontsize', 9);
text(k + 0.4, 0.25, sprintf('week k = %d: ringpath''s plan starts with no assets', k), 'fontsize', 9, 'color', 'b');
legend(h, {'income', 'consumption, no borrowing (ringpath)', 'constant consumption (ringsmooth)'}, ...
       'location', 'northwest');
xlim([1 weeks + 1]); ylim([0 5]);
ylabel('per week (mean weekly income = 1)');
title('A seasonal income profile: two harvests a year'); grid on; box on;
subplot(2, 1, 2);
h = zeros(1, 2);
% Week 53 is week 1 of the next year: the paths close the ring.
h(1) = plot(edges, [assets_limited; assets_limited(1)], 'b-', 'linewidth', 3);
h(2) = plot(edges, [assets_smooth; assets_smooth(1)], 'r--', 'linewidth', 2);
legend(h, {'no borrowing (ringpath)', sprintf('constant consumption (ringsmooth), 0 in week %d', ks)}, ...
       'location', 'northwest');
xlim([1 weeks + 1]); ylim([0 26]);
xlabel('week of the year');
ylabel('assets, start of week (mean income = 1)'); grid on; box on;
save_example_figure(f, 'seasonal_income');
example_session(saved);                        % toolkit, warnings, figures as they were
clear saved;

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Headless: its figure, the numbers docs/examples.md quotes, the session
%! % as it was.
%! [output, written] = example_check ('seasonal_income');
%! assert (written, {'seasonal_income.png'});
%! assert (! isempty (strfind (output, 'borrowing-limited plan starts in week 30; consumption 0.837 to 1.199')));
%! assert (! isempty (strfind (output, 'smooth path: zero assets in week 30, present value 1010.02, consumption 1.009')));
