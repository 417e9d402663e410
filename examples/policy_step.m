% POLICY_STEP  One step of a consumption policy for a population of agents.
%
% Given next period's consumption on an asset grid for each income state,
% find this period's consumption of every agent from the Euler equation
%     c^(-sigma) = beta (1 + r) sum_j P(s, j) c'_j(cash - c)^(-sigma),
% with focbisect, and hold at the borrowing limit (consume all cash) those
% agents who would want to borrow. gridbracket reads the policies on the grid.
% Writes policy_step.png.

saved = example_session();                     % put back at the end
beta = 0.95; r = 0.04; sigma = 2;
agrid = linspace(0, 10, 41);                    % assets carried into next period
states = [0.7 1.3];                            % income in each state
P = [0.9 0.1; 0.2 0.8];                        % P(s, j): from state s to state j
ns = numel(states); m = numel(agrid);
Cnext = 0.4 + 0.25 * agrid + 0.3 * (0:ns - 1)';  % next period's consumption, ns-by-m

% A population: cash on hand and an income state for each agent.
N = 2000;
u = example_draws(1, 2, N);                    % the same draws in MATLAB and Octave
state = 1 + (u(1, :) > 0.6);
cash = 0.2 + 3.8 * u(2, :);

% Agents whose Euler equation still asks for more at c = cash (nothing
% carried over, x = 0) are held at the borrowing limit.
[k0, w0] = gridbracket(0, agrid);
cprime0 = w0 * Cnext(:, k0) + (1 - w0) * Cnext(:, k0 + 1);  % next consumption per state at x = 0
rhs0 = beta * (1 + r) * (P * cprime0 .^ -sigma);            % right-hand side per current state
held = cash .^ -sigma > rhs0(state)';           % logical: held when true

lo = 1e-6 * ones(1, N);
hi = cash;
[c, resid] = focbisect(lo, hi, held, Cnext, agrid, state, P, cash, [ns m beta r sigma]);
fprintf('%d agents: %d held at the borrowing limit, %d converged, largest residual %.2g\n', ...
       N, sum(held), sum(resid == 0), max(resid(~held)));

% The new policy read back with gridbracket at 12 levels of cash on hand,
% from the agents of each state sorted by cash (their cash is the grid).
cash_grid = linspace(0.2, 4, 12);
names = {sprintf('low income, y = %.1f', states(1)), sprintf('high income, y = %.1f', states(2))};
colours = [0 0.3 0.85; 0.85 0.1 0.1];
f = example_figure(900, 600);
hold on;
h = zeros(1, 4);
h(1) = plot([0 2.2], [0 2.2], '--', 'color', [0.3 0.3 0.3], 'linewidth', 1.5);   % c = cash
for s = 1:ns
  in = state == s;
  [cs, order] = sort(cash(in));
  cc = c(in);
  cc = cc(order);
  hs = held(in);
  hs = hs(order);
  % Held agents all sit on c = cash: one thick segment of the state's colour
  % instead of hundreds of overlapping markers.
  plot(cs(hs), cc(hs), '-', 'color', colours(s, :), 'linewidth', 9 - 5 * (s - 1));   % the wider below
  h(s + 1) = plot(cs(~hs), cc(~hs), '.', 'color', colours(s, :), 'markersize', 5);
  [k, wk] = gridbracket(cash_grid, cs);
  h(4) = plot(cash_grid, wk .* cc(k) + (1 - wk) .* cc(k + 1), 'ko', 'markersize', 7, 'linewidth', 1.5);
  kink = max(cs(hs));
  if s == 1   % below the low-income agents; the high-income label left of c = cash
    text(kink + 0.05, kink - 0.06, sprintf('held up to cash %.2f', kink), 'color', colours(s, :), 'fontsize', 9);
  else
    text(kink - 0.06, kink + 0.03, sprintf('held up to cash %.2f', kink), 'color', colours(s, :), 'fontsize', 9, ...
         'horizontalalignment', 'right');
  end
end
text(0.1, 1.5, 'Next period''s policy is made up for the example:', 'fontsize', 9);
text(0.1, 1.42, 'C''(a) = 0.4 + 0.25 a (+0.3 with high income), not a solved model.', 'fontsize', 9);
legend(h, {'c = cash, the borrowing limit (thick where agents are held there)', ...
           [names{1} ' (focbisect)'], [names{2} ' (focbisect)'], ...
           'policy read back at 12 levels of cash (gridbracket)'}, 'location', 'southeast');
xlim([0 4]); ylim([0 1.6]);
xlabel('cash on hand'); ylabel('consumption');
title(sprintf('One step of the consumption policy for %d agents (focbisect, gridbracket)', N));
grid on; box on;
save_example_figure(f, 'policy_step');
example_session(saved);                        % toolkit, warnings, figures as they were
clear saved;

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Headless: its figure, the session as it was; every agent not held at the
%! % borrowing limit converged.
%! [output, written] = example_check ('policy_step');
%! assert (written, {'policy_step.png'});
%! assert (! isempty (strfind (output, '2000 agents: 137 held at the borrowing limit, 1863 converged, largest residual 0')));
