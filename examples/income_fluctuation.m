function results = income_fluctuation(m)
% INCOME_FLUCTUATION  The income-fluctuation problem by time iteration (focbisect) and by endogenous grids.
%
%   income_fluctuation       solves it on asset grids of 800 points
%   income_fluctuation(m)    on grids of m points (the tests use a small m)
%   results = income_fluctuation(...)  also returns, per economy, the
%                            iterations, times and largest differences
%
% A household enters each period with assets a >= 0 and an income state s,
% has cash on hand (1 + r)*a + y(s), consumes c and carries a' = cash - c
% into the next period; it may not borrow (a' >= 0). Income follows a Markov
% chain with transition matrix P, utility has marginal utility c^(-sigma),
% and beta*(1 + r) < 1, so that assets stay bounded. Two economies: two
% income states, and five (a discretised AR(1) of log income).
%
% Time iteration: given next period's policy C(j, l) on the asset grid, every
% grid point and state is an agent; those whose Euler equation still asks for
% more at c = cash are held at the borrowing limit, the others solve
%     c^(-sigma) = beta (1 + r) sum_j P(s, j) C_j(cash - c)^(-sigma)
% with focbisect. gridbracket reads the policies at assets off the grid. The
% endogenous grid method (egm_policy.m, plain m-code) solves the same problem
% without any root finding; the two policies agree closely.
%
% Where the grid ends matters: above the grid's top focbisect holds
% next-period consumption at the last grid point's value (no extrapolation).
% An agent who saves past the top then sees too little consumption tomorrow,
% values saving too much and consumes too little. A short grid that stops
% below the assets agents reach biases the policy near its top by percents;
% a grid reaching well past where agents go does not. The figure shows both.
% Writes income_fluctuation.png.
%
% See also EGM_POLICY, FOCBISECT, GRIDBRACKET.

  if nargin < 1 || isempty(m)
    m = 800;
  end
  beta = 0.95; r = 0.03; sigma = 2;          % beta*(1 + r) = 0.9785 < 1
  tol = 1e-7;                                % on consumption, both methods
  economies = {
    'two income states',  [0.6 1.4],  [0.9 0.1; 0.1 0.9], 40
    'five income states', [],          [],                 60
  };
  [economies{2, 2}, economies{2, 3}] = rouwenhorst(5, 0.9, 0.1);

  saved = example_session();                 % the session as it was, put back at the end
  cleanup = onCleanup(@() example_session(saved));
  f = example_figure(1350, 760);
  results = struct([]);
  for e = 1:size(economies, 1)
    [label, y, P, top] = economies{e, :};
    ns = numel(y);
    agrid = top * linspace(0, 1, m) .^ 2;      % more points where the policy bends
    start = tic;
    [C_ti, it_ti] = time_iteration(agrid, y, P, beta, r, sigma, tol);
    t_ti = toc(start);
    start = tic;
    [C_egm, it_egm] = egm_policy(agrid, y, P, beta, r, sigma, tol, 5000);
    t_egm = toc(start);
    difference = max(abs(C_ti(:) - C_egm(:)) ./ C_egm(:));

    % Where agents go: a population simulated with the policy.
    reach = simulate_assets(C_ti, agrid, y, P, r, 2000, 600);

    % A grid that stops short of that (at 70% of it), against the long grid's policy.
    short_top = 0.7 * reach;
    short = short_top * linspace(0, 1, m) .^ 2;
    [C_short, it_short] = time_iteration(short, y, P, beta, r, sigma, tol);
    C_ref = read_policy(C_egm, agrid, short);
    bias = abs(C_short - C_ref) ./ C_ref;

    fprintf('%s, %d grid points on [0, %g]:\n', label, m, top);
    fprintf('  time iteration (focbisect):  %4d iterations, %.2f s\n', it_ti, t_ti);
    fprintf('  endogenous grid method:      %4d iterations, %.2f s\n', it_egm, t_egm);
    fprintf('  largest policy difference:   %.2g (relative)\n', difference);
    fprintf('  agents reach assets of at most %.3g\n', reach);
    fprintf('  a grid ending at %.3g instead: largest bias %.2g%% (%d iterations), at assets %.3g\n', ...
            short_top, 100 * max(bias(:)), it_short, short(find(max(bias, [], 1) == max(bias(:)), 1)));
    results(e).economy = label;
    results(e).iterations = [it_ti it_egm];
    results(e).seconds = [t_ti t_egm];
    results(e).difference = difference;
    results(e).reach = reach;
    results(e).short_bias = max(bias(:));

    % Left: the policies of each income state, by both methods, up to a
    % little past the highest assets reached.
    colours = lines(ns);
    shown = agrid <= 1.3 * reach;
    right = agrid(find(shown, 1, 'last'));
    subplot(2, 3, 3 * e - 2);
    hold on;
    handles = zeros(1, ns + 2);
    names = cell(1, ns + 2);
    for s = 1:ns
      handles(s) = plot(agrid(shown), C_ti(s, shown), '-', 'color', colours(s, :), 'linewidth', 3);
      names{s} = sprintf('y = %.2f', y(s));
      handles(ns + 1) = plot(agrid(shown), C_egm(s, shown), 'k--', 'linewidth', 1);
    end
    names{ns + 1} = 'endogenous grids';
    limits = [0 ceil(5 * max(max(C_ti(:, shown)))) / 5];   % from 0: room for the legend below the lines
    ylim(limits);
    handles(ns + 2) = plot([reach reach], limits, 'k:', 'linewidth', 1.5);
    names{ns + 2} = sprintf('highest assets, %.3g', reach);
    xlim([0 right]);
    legend(handles, names, 'location', 'southeast');
    xlabel('assets at the start of the period'); ylabel('consumption (mean income = 1)');
    title(sprintf('%s: policies by time iteration', label)); grid on; box on;

    % Middle: time iteration against endogenous grids, over the whole grid
    % (the largest difference may lie beyond where agents go).
    subplot(2, 3, 3 * e - 1);
    floor_at = 1e-9;
    both = max(abs(C_ti - C_egm) ./ C_egm, [], 1);
    semilogy(agrid, max(both, floor_at), 'b-', 'linewidth', 1.5);
    hold on;
    semilogy([reach reach], [floor_at 1e-3], 'k:', 'linewidth', 1.5);
    [largest, where] = max(both);
    semilogy(agrid(where), largest, 'ko', 'markersize', 8, 'linewidth', 1.5);
    ylim([floor_at 1e-3]);
    xlim([0 top]);
    legend({'largest over income states', 'highest assets reached', sprintf('maximum %.2g', largest)}, ...
           'location', 'southeast');
    xlabel(sprintf('assets (grid of %d points to %g)', m, top)); ylabel('relative difference in consumption');
    title('time iteration vs endogenous grids'); grid on; box on;

    % Right: a grid that stops short of where agents go, against the long one.
    subplot(2, 3, 3 * e);
    semilogy(short, max(max(bias, [], 1), floor_at), 'r-', 'linewidth', 1.5);
    hold on;
    semilogy([reach reach], [floor_at 1], 'k:', 'linewidth', 1.5);
    semilogy([short_top short_top], [floor_at 1], 'r--', 'linewidth', 1.5);
    ylim([1e-7 1]);
    xlim([0 right]);
    legend({'largest over income states', 'highest assets reached', sprintf('top of the short grid, %.3g', short_top)}, ...
           'location', 'northwest');
    xlabel('assets at the start of the period'); ylabel('relative bias in consumption');
    title(sprintf('a grid ending at 70%% of the highest assets')); grid on; box on;
  end
  save_example_figure(f, 'income_fluctuation');
  if nargout == 0
    clear results;
  end
end

function [C, iterations] = time_iteration(agrid, y, P, beta, r, sigma, tol)
  % Every (state, grid point) is an agent; focbisect solves all of them at once.
  R = 1 + r;
  ns = numel(y);
  m = numel(agrid);
  cash = R * agrid + y(:);                   % ns-by-m
  cash = cash(:)';
  state = repmat((1:ns)', 1, m);
  state = state(:)';
  lo = 1e-10 * ones(1, ns * m);
  par = [ns m beta r sigma];
  C = reshape(cash, ns, m);                  % start: consume all cash
  for iterations = 1:5000
    % Held at the limit: at c = cash (nothing carried) the Euler equation
    % still asks for more consumption today.
    c0 = read_policy(C, agrid, 0);
    held = cash .^ -sigma > beta * R * (P(state, :) * c0 .^ -sigma)';
    c = focbisect(lo, cash, held, C, agrid, state, P, cash, par);
    C_new = reshape(c, ns, m);
    change = max(abs(C_new(:) - C(:)));
    C = C_new;
    if change < tol
      return;
    end
  end
end

function values = read_policy(C, agrid, a)
  % The policy of every state at assets a (a row), linear between grid points.
  [k, w] = gridbracket(a, agrid);
  values = C(:, k) .* w + C(:, k + 1) .* (1 - w);
end

function reach = simulate_assets(C, agrid, y, P, r, agents, periods)
  % The highest assets a population reaches from zero assets, over many periods.
  seed = 7;                                  % example_draws: the same draws in MATLAB and Octave
  ns = numel(y);
  cumulative = cumsum(P, 2);
  state = ones(1, agents);
  a = zeros(1, agents);
  reach = 0;
  for t = 1:periods
    c = zeros(1, agents);
    for s = 1:ns
      in = state == s;
      if any(in)
        c(in) = read_policy(C(s, :), agrid, a(in));
      end
    end
    a = max((1 + r) * a + y(state) - c, 0);
    reach = max(reach, max(a));
    [u, seed] = example_draws(seed, agents, 1);
    state = min(1 + sum(u > cumulative(state, :), 2)', ns);
  end
end

function [y, P] = rouwenhorst(n, rho, sd)
  % Rouwenhorst's n-state chain for log income z' = rho z + e, sd(e) = sd;
  % income exp(z) scaled to mean 1 under the chain's stationary distribution.
  p = (1 + rho) / 2;
  P = [p 1 - p; 1 - p p];
  for k = 3:n
    Z = zeros(k);
    Z(1:k - 1, 1:k - 1) = Z(1:k - 1, 1:k - 1) + p * P;
    Z(1:k - 1, 2:k) = Z(1:k - 1, 2:k) + (1 - p) * P;
    Z(2:k, 1:k - 1) = Z(2:k, 1:k - 1) + (1 - p) * P;
    Z(2:k, 2:k) = Z(2:k, 2:k) + p * P;
    Z(2:k - 1, :) = Z(2:k - 1, :) / 2;
    P = Z;
  end
  spread = sqrt(n - 1) * sd / sqrt(1 - rho ^ 2);
  y = exp(linspace(-spread, spread, n));
  stationary = ones(1, n) / n;
  for k = 1:5000
    stationary = stationary * P;
  end
  y = y / (stationary * y');
end

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % On a small grid (3 s on the 15-core build machine, 2026-12-31): time
%! % iteration with focbisect agrees with the endogenous grid method, and a
%! % grid that stops short of where agents go shows focbisect's clamping as
%! % a bias of percents.
%! [output, written, results] = example_check ('income_fluctuation', 60);
%! assert (written, {'income_fluctuation.png'});
%! assert (numel (results), 2);
%! for r = results
%!   assert (all (r.iterations > 10 & r.iterations < 5000), '%s: iterations %s', r.economy, mat2str (r.iterations));
%!   assert (r.difference < 1e-3, '%s: time iteration and endogenous grids differ by %g', r.economy, r.difference);
%!   assert (r.short_bias > 0.005 && r.short_bias < 0.1, '%s: bias on the short grid %g', r.economy, r.short_bias);
%!   assert (r.reach > 1 && r.reach < 60, '%s: agents reach %g', r.economy, r.reach);
%! end
%! for part = {'two income states, 60 grid points', 'five income states', 'time iteration (focbisect):', ...
%!             'endogenous grid method:', 'largest policy difference:', 'largest bias'}
%!   assert (! isempty (strfind (output, part{1})), 'income_fluctuation does not print "%s"', part{1});
%! end
