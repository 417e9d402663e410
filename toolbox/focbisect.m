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
%   Inputs (N = number of agents)
%     lo     N lower ends of the consumption brackets (real double). N is its
%            number of columns, or of rows when it has one column, so a row
%            and a column vector both work.
%     hi     N upper ends of the brackets (real double).
%     held   N flags: held at the borrowing limit when the element is > 0.
%            Any real, full logical or numeric class, read by value (a uint8
%            200 or a double 1 is held; 0, negative values and NaN are not).
%     Cnext  ns-by-m table of next-period consumption (real double):
%            Cnext(j, l) for income state j at grid point l.
%     grid   m asset grid points in increasing order (the order is not checked).
%     state  N income states, 1 .. ns, truncated toward zero (2.7 is state 2).
%     P      ns-by-ns transition matrix: P(s, j) from state s to state j.
%     cash   N amounts of cash on hand (real double).
%     par    [ns, m, beta, r, sigma]: ns and m are truncated toward zero;
%            further elements are ignored.
%   Per-agent inputs may be rows, columns or matrices: their first N elements
%   in storage order are used. The sizes of Cnext, grid and P come from par;
%   only the first ns*m, m and ns*ns elements are used.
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
%       The result is the midpoint of the last step.
%     - Assets x = cash - c on an inner grid point use the interval to its left
%       with weight 0. Below grid(1) the values at grid(1) are used, above
%       grid(m) those at grid(m): there is no extrapolation.
%     - lo = hi returns lo (with its imbalance unless lo already meets the
%       condition). A bracket without a root runs all 100 steps.
%     - A held agent's lo, hi and state are not read. N = 0 gives 1-by-0 results.
%     - Built with cmake -DRINGTOOLS_THREADS=ON, independent agents run on
%       several threads; the results are the same to the last bit.
%
%   Errors (identifier: reason)
%     focbisect:nrhs   "Nine input arguments required."
%     focbisect:nlhs   "Too many output arguments."
%     focbisect:class  an input other than held is not a real, full double
%                      array; held is complex, sparse, or neither logical nor
%                      numeric.
%     focbisect:size   lo has columns but no rows; hi, held, state or cash has
%                      fewer than N elements; par fewer than 5; Cnext fewer than
%                      ns*m, grid fewer than m, P fewer than ns*ns.
%     focbisect:value  ns below 1 or m below 2 after truncation (or NaN, or too
%                      large); the state of an agent not held outside 1 .. ns
%                      (the message names the agent).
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
