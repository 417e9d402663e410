% GRIDBRACKET  Grid interval and linear interpolation weight for query points.
%
%   [idx, w] = gridbracket(x, grid)
%
%   For each query point x(i) returns idx(i), the 1-based index of the left end
%   of the grid interval that x(i) falls into, and w(i), the weight linear
%   interpolation gives that left point, so that
%
%       f(x(i)) ~ w(i) * f(grid(idx(i))) + (1 - w(i)) * f(grid(idx(i) + 1)).
%
%   Inputs (real, full double vectors, each a row or a column)
%     x      N query points.
%     grid   m grid points in increasing order (the order is not checked);
%            at least 2 points when there are query points.
%   N and m are numbers of elements: a row and a column give the same
%   results. A matrix (more than one row and more than one column) or an
%   array of more than 2 dimensions is refused.
%
%   Results (1-by-N rows, whatever the shape of x)
%     idx    left grid index, 1-based: 1 .. m-1 (idx + 1 is the right end).
%     w      1 at the left point, 0 at the right point.
%
%   Conventions
%     - idx is the left end of the first grid point strictly greater than x:
%       a query equal to an inner grid point starts the interval to its right
%       (w = 1); a query equal to the last grid point has idx = m-1, w = 0.
%     - Outside the grid the weights EXTRAPOLATE, they are not clamped: below
%       grid(1) the first interval is used and w > 1, above grid(m) the last
%       interval is used and w < 0. -Inf gives w = Inf, +Inf gives w = -Inf.
%       (FOCBISECT, in contrast, holds its table at the end values beyond the
%       grid; clamp w to [0, 1] to do the same with these weights.)
%     - A NaN query gives idx = m-1 and w = NaN. On a grid that is not
%       increasing the first point in storage order greater than x decides;
%       NaN grid points are passed over. An interval of zero width gives an
%       infinite or NaN weight.
%     - x with no elements gives 1-by-0 results (grid is then not read).
%
%   Cost
%     On an increasing grid free of NaN (checked once per call) each query is
%     found by halving the grid, and queries that fall into the interval of
%     the one before (sorted x) cost less still: a call costs O(m + N log m).
%     On any other grid each query is a scan from grid(1): O(N m).
%     10^6 random queries on a 1000-point grid took about 10 ms in Octave.
%     A long call ends at Ctrl-C with
%     the error gridbracket:interrupted and assigns no result.
%     In the threaded build (build_toolbox(folder, true), or the package
%     installed with the environment variable RINGTOOLS_THREADS=1), independent
%     query points run on one thread per CPU this process may use (on Linux its
%     affinity mask, as taskset sets it, within its cgroup's CPU quota; every
%     core elsewhere); the results are the same to the last bit.
%     setenv('RINGTOOLS_NUM_THREADS', '2') limits the calls that follow to 2
%     threads (read at each call; anything but a positive integer ends the call
%     with gridbracket:value). Under parfor, whose workers share the machine's CPUs,
%     give each worker one: parfevalOnAll(@setenv, 0, 'RINGTOOLS_NUM_THREADS', '1').
%
%   Errors (identifier: reason)
%     gridbracket:nrhs   "Two input arguments required."
%     gridbracket:nlhs   "Too many output arguments."
%     gridbracket:class  x or grid is not a real, full double array.
%     gridbracket:size   x or grid is not a vector, or grid has fewer than 2
%                        points while there are query points.
%     gridbracket:interrupted  the user pressed Ctrl-C.
%     gridbracket:outOfMemory  the results or scratch could not be allocated.
%
%   Example
%     [idx, w] = gridbracket([0.5 1.5 3], [1 2 3])   % idx = [1 1 2], w = [1.5 0.5 0]
%
%   See also RINGPATH, RINGSMOOTH, FOCBISECT, INTERP1, LOOKUP.
function varargout = gridbracket(varargin) %#ok<STOUT,INUSD>
  error('gridbracket:notBuilt', ['gridbracket is not built: there is no gridbracket MEX file in %s. ' ...
        'Run build_toolbox in that folder (MATLAB or Octave), or install the ' ...
        'Octave package (pkg install ringtools-<version>.tar.gz, then pkg load ringtools).'], ...
        fileparts(mfilename('fullpath')));  % only without the MEX file: beside this file it wins
end

%!test
%! [idx, w] = gridbracket ([0.5 1.5 3], [1 2 3]);
%! assert (idx, [1 1 2]);
%! assert (w, [1.5 0.5 0]);
%!test
%! % An inner grid point starts the interval to its right; outside the grid
%! % the weights extrapolate; NaN takes the last interval.
%! [idx, w] = gridbracket ([-Inf 1 2 Inf NaN], [1 2 3]);
%! assert (idx, [1 1 2 2 2]);
%! assert (w, [Inf 1 1 -Inf NaN]);
%!test
%! % The weights interpolate a linear function exactly at the grid points.
%! grid = [0 0.25 1 3];
%! [idx, w] = gridbracket (grid, grid);
%! f = 2 * grid + 1;
%! assert (w .* f(idx) + (1 - w) .* f(idx + 1), f);
%!test
%! [idx, w] = gridbracket (zeros (1, 0), 1);
%! assert (size (idx), [1 0]);
%! assert (size (w), [1 0]);
%!error id=gridbracket:nrhs gridbracket (1)
%!error id=gridbracket:size gridbracket (1, 2)
%!error id=gridbracket:class gridbracket (int8 (1), [1 2])

%!demo
%! % Linear interpolation of log on a coarse grid with the weights, and
%! % extrapolation beyond the grid's ends (w > 1 below, w < 0 above).
%! grid = [0.5 1 2 4 8];
%! x = linspace (0.25, 10, 400);
%! [idx, w] = gridbracket (x, grid);
%! f = log (grid);
%! fx = w .* f(idx) + (1 - w) .* f(idx + 1);
%! printf ("largest gap to log inside the grid: %.3f\n", ...
%!         max (abs (fx(x >= 0.5 & x <= 8) - log (x(x >= 0.5 & x <= 8)))));
%! plot (x, log (x), "k", x, fx, "b", grid, f, "bo");
%! ylim ([-2 4.5]);   % room above the curves for the legend
%! xlabel ("x");  legend ("log(x)", "interpolated (extrapolated outside [0.5, 8])", ...
%!                        "grid points", "location", "northwest");
