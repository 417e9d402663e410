% FOCBISECT  Consumption from the Euler equation by bisection, for a population of agents.
%
%   [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par)
%
%   For each agent i not held at the borrowing limit, finds by bisection in
%   [lo(i), hi(i)] the consumption c that meets the first-order condition
%
%       c^(-sigma) = beta*(1+r) * sum_j P(s,j) * Cnext_j(cash(i) - c)^(-sigma),
%
%   where s = state(i) and Cnext_j(x) is next-period consumption in state j at
%   assets x, interpolated linearly on grid. An agent flagged as held consumes
%   all of its cash on hand.
%
%   Inputs (N = numel(lo), the number of agents)
%     lo     N lower ends of the consumption brackets (real double vector, a
%            row or a column).
%     hi     N upper ends of the brackets.
%     held   N flags: held at the borrowing limit when the element is > 0.
%            Any real, full logical or numeric class, read by value (a uint8
%            200 or a double 1 is held; 0, negative values and NaN are not).
%     Cnext  ns-by-m table of next-period consumption (real double):
%            Cnext(j, l) for income state j at grid point l; rows are states,
%            columns grid points. A vector of ns*m elements in that
%            column-major order is accepted too.
%     grid   m asset grid points in increasing order (vector). An unordered
%            grid is accepted and searched point by point from grid(1).
%     state  N income states, 1 .. ns, truncated toward zero (2.7 is state 2).
%     P      ns-by-ns transition matrix: P(s, j) from state s to state j.
%     cash   N amounts of cash on hand.
%     par    [ns m beta r sigma]: ns and m are truncated toward zero (each
%            from its least value, 1 and 2, to at most 2147483646); further
%            elements are ignored. r is the NET interest rate: the factor is
%            beta*(1+r). (ringpath and ringsmooth take the gross factor
%            R = 1 + r.) An r of 1 or more gives the warning
%            focbisect:grossRate, which asks whether the gross factor was
%            given, as in
%                par(4) = 1.03 is read as the net interest rate r, so the
%                gross factor 1 + r is 2.03. Was the gross factor given?
%                Then pass par(4) = 0.03 instead.
%            and the results are those of the r given.
%   lo, hi, held, state and cash are vectors of exactly N elements each,
%   rows or columns alike; grid has exactly m = par(2) elements, Cnext has
%   ns*m and P is ns-by-ns, with ns = par(1).
%
%   Results (1-by-N doubles)
%     c      consumption of each agent.
%     resid  0 when the bisection converged (|imbalance| < 1e-6); otherwise the
%            imbalance |c^(-sigma) - right-hand side| left after 100
%            bisections (NaN when NaN entered it); -1 for a held agent.
%
%   Conventions
%     - Each step takes the midpoint c = (lo + hi)/2; when the right-hand side
%       exceeds c^(-sigma), c is too high and hi moves to c, otherwise lo does.
%       The result is the midpoint of the last step; at most 100 steps run.
%     - Assets x = cash - c on an inner grid point use the interval to its left
%       with weight 0. Beyond the grid's ends the table is CLAMPED: below
%       grid(1) the values at grid(1) are used, above grid(m) those at
%       grid(m). (gridbracket, by contrast, extrapolates beyond the ends.)
%     - lo = hi returns lo (with its imbalance unless lo already meets the
%       condition). A bracket without a root runs all 100 steps.
%     - A held agent's lo, hi and state are not read. N = 0 gives 1-by-0 results.
%     - Cost: at most 100 steps per agent, each with ns + 1 calls of pow and a
%       search of the grid of about log2(m) comparisons, so O(N * 100 *
%       (ns + log m)) in all. Ctrl-C ends a long call (focbisect:interrupted,
%       no result assigned).
%     - In the threaded build (build_toolbox(folder, true), or the package
%       installed with the environment variable RINGTOOLS_THREADS=1), independent
%       agents run on one thread per CPU this process may use (on Linux its
%       affinity mask, as taskset sets it, within its cgroup's CPU quota; every
%       core elsewhere); the results are the same to the last bit.
%       setenv('RINGTOOLS_NUM_THREADS', '2') limits the calls that follow to 2
%       threads (read at each call; anything but a positive integer ends the call
%       with focbisect:value). Under parfor, whose workers share the machine's CPUs,
%       give each worker one: parfevalOnAll(@setenv, 0, 'RINGTOOLS_NUM_THREADS', '1').
%
%   Units and limits
%     The tolerance 1e-6 is ABSOLUTE, on the Euler residual in units of
%     marginal utility c^(-sigma), so the results depend on the units of
%     income. Measured in units 1000 times smaller (income, cash, grid and
%     table 1000 times larger), marginal utility is 10^6 times smaller with
%     sigma = 2, and the bisection stops too early: in the example
%         focbisect(10, 1000, false, [500 900; 700 1100], [0 2000], 1, ...
%                   [.9 .1; .2 .8], 1000, [2 2 .95 .04 2])
%     returns 628.75 with resid 0 after 3 steps, while the same problem in
%     thousands, focbisect(0.01, 1, false, [.5 .9; .7 1.1], [0 2], 1, ...),
%     gives 0.5975, that is 597.5: 5% off. Measure income so that its mean
%     is about 1.
%
%   Errors (identifier: reason)
%     focbisect:nrhs   "Nine input arguments required."
%     focbisect:nlhs   "Too many output arguments."
%     focbisect:class  an input other than held is not a real, full double
%                      array; held is complex, sparse, or neither logical nor
%                      numeric.
%     focbisect:size   lo is not a vector; hi, held, state or cash is not a
%                      vector of N elements; par has fewer than 5 elements;
%                      Cnext is neither ns-by-m nor a vector of ns*m elements
%                      (an m-by-ns table is named as such); grid does not have
%                      m elements; P is not ns-by-ns. Each message names the
%                      argument, its size and what par asks for.
%     focbisect:value  ns below 1 or m below 2 after truncation (or NaN, or
%                      above 2147483646); the state of an agent not held
%                      outside 1 .. ns (the message names the agent).
%     focbisect:interrupted  the user pressed Ctrl-C.
%     focbisect:outOfMemory  the results or scratch could not be allocated.
%
%   Example
%     grid = 0:0.5:2;
%     Cnext = [0.5 + 0.4*grid; 0.7 + 0.4*grid];
%     P = [0.9 0.1; 0.2 0.8];
%     [c, resid] = focbisect([0.01 0.01 0.01], [1 1 5], false(1, 3), Cnext, ...
%                            grid, [1 2 2], P, [1 1 5], [2 5 0.95 0.04 2])
%     % c is about [0.656 0.749 1.46], resid = [0 0 0]
%
%   See also GRIDBRACKET, RINGPATH, RINGSMOOTH, FZERO.
function varargout = focbisect(varargin) %#ok<STOUT,INUSD>
  error('focbisect:notBuilt', ['focbisect is not built: there is no focbisect MEX file in %s. ' ...
        'Run build_toolbox in that folder (MATLAB or Octave), or install the ' ...
        'Octave package (pkg install ringtools-<version>.tar.gz, then pkg load ringtools).'], ...
        fileparts(mfilename('fullpath')));  % only without the MEX file: beside this file it wins
end

%!shared grid, Cnext, P, par
%! grid = 0:0.5:2;
%! Cnext = [0.5 + 0.4*grid; 0.7 + 0.4*grid];
%! P = [0.9 0.1; 0.2 0.8];
%! par = [2 5 0.95 0.04 2];
%!test
%! % Three agents, all converged; the third has assets above the grid's top.
%! [c, resid] = focbisect ([0.01 0.01 0.01], [1 1 5], false (1, 3), Cnext, ...
%!                         grid, [1 2 2], P, [1 1 5], par);
%! assert (c, [0.65556539535522473 0.74908977508544905 1.4614327287673947]);
%! assert (resid, [0 0 0]);
%!test
%! % Held agents consume their cash, with resid -1; their bracket is not read.
%! [c, resid] = focbisect ([0.01 0.01 NaN], [1 1 NaN], [true false true], Cnext, ...
%!                         grid, [1 2 0], P, [1 1 5], par);
%! assert (c, [1 0.74908977508544905 5]);
%! assert (resid, [-1 0 -1]);
%!test
%! [c, resid] = focbisect (zeros (1, 0), zeros (1, 0), false (1, 0), Cnext, ...
%!                         grid, zeros (1, 0), P, zeros (1, 0), par);
%! assert (size (c), [1 0]);
%! assert (size (resid), [1 0]);
%!error id=focbisect:nrhs focbisect (1)
%!error <agent 1 is 3> focbisect (0.01, 1, false, Cnext, grid, 3, P, 1, par)
%!error id=focbisect:value focbisect (0.01, 1, false, Cnext, grid, 3, P, 1, par)
%!error id=focbisect:size focbisect (0.01, 1, false, Cnext, grid, 1, P, 1, par(1:4))

%!demo
%! % One step of a consumption policy for 400 agents in two income states:
%! % those who would borrow are held at c = cash, the others solve the
%! % Euler equation. (policy_step.m in the package's doc/examples folder
%! % reads the policy back on a grid with gridbracket.)
%! grid = linspace (0, 10, 41);
%! Cnext = 0.4 + 0.25 * grid + 0.3 * [0; 1];      % next period's consumption
%! P = [0.9 0.1; 0.2 0.8];  beta = 0.95;  r = 0.04;  sigma = 2;
%! N = 400;
%! state = 1 + (mod (1:N, 5) < 2);  cash = linspace (0.2, 4, N);
%! c0 = Cnext(:, 1);                                % next consumption at x = 0
%! held = cash .^ -sigma > beta * (1 + r) * (P(state, :) * c0 .^ -sigma)';
%! [c, resid] = focbisect (1e-6 * ones (1, N), cash, held, Cnext, grid, state, ...
%!                         P, cash, [2 numel(grid) beta r sigma]);
%! printf ("%d agents held at c = cash, %d solved (largest residual %g)\n", ...
%!         sum (held), sum (resid == 0), max (resid(! held)));
%! plot (cash, cash, "k--");  hold on;
%! plot (cash(state == 1), c(state == 1), "b.", cash(state == 2), c(state == 2), "r.");
%! hold off;  ylim ([0 1.6]);
%! xlabel ("cash on hand");  ylabel ("consumption");
%! legend ("c = cash", "income state 1", "income state 2", "location", "southeast");
