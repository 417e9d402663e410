% POLICY_STEP  One step of a consumption policy for a population of agents.
%
% Given next period's consumption on an asset grid for each income state,
% find this period's consumption of every agent from the Euler equation
%     c^(-sigma) = beta (1 + r) sum_j P(s, j) c'_j(cash - c)^(-sigma),
% with focbisect, and hold at the borrowing limit (consume all cash) those
% agents who would want to borrow. gridbracket reads the policies on the grid.
% Writes policy_step.png.

beta = 0.95; r = 0.04; sigma = 2;
agrid = linspace(0, 10, 41);                    % assets carried into next period
states = [0.7 1.3];                            % income in each state
P = [0.9 0.1; 0.2 0.8];                        % P(s, j): from state s to state j
ns = numel(states); m = numel(agrid);
Cnext = 0.4 + 0.25 * agrid + 0.3 * (0:ns - 1)';  % next period's consumption, ns-by-m

% A population: cash on hand and an income state for each agent.
rand('state', 1);
N = 2000;
state = 1 + (rand(1, N) > 0.6);
cash = 0.2 + 3.8 * rand(1, N);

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

% The new policy on a grid of cash on hand, read back with gridbracket.
cash_grid = linspace(0.2, 4, 12);
f = example_figure(900, 560);
hold on;
plot([0 2.2], [0 2.2], '--', 'color', [0.3 0.3 0.3], 'linewidth', 2);   % c = cash: where held agents sit
colours = {'b', 'r'};
for s = 1:ns
  in = state == s;
  [cs, order] = sort(cash(in));
  cc = c(in);
  cc = cc(order);
  hs = held(in);
  hs = hs(order);
  plot(cs(~hs), cc(~hs), [colours{s} '.'], 'markersize', 9);
  plot(cs(hs), cc(hs), [colours{s} 's'], 'markersize', 6, 'linewidth', 1);
  [k, wk] = gridbracket(cash_grid, cs);
  plot(cash_grid, wk .* cc(k) + (1 - wk) .* cc(k + 1), [colours{s} 'o-'], 'markersize', 8, 'linewidth', 2);
end
legend('c = cash (held at the borrowing limit)', ...
       'agents, state 1 (focbisect)', 'agents held, state 1', 'policy read back, state 1 (gridbracket)', ...
       'agents, state 2 (focbisect)', 'agents held, state 2', 'policy read back, state 2 (gridbracket)', ...
       'location', 'southeast');
xlim([0 4]); ylim([0 1.6]);
xlabel('cash on hand'); ylabel('consumption'); title('One step of the consumption policy (focbisect, gridbracket)');
grid on; box on;
save_example_figure(f, 'policy_step');
