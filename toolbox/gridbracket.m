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
%   Inputs (real, full double arrays)
%     x      1-by-N row vector of query points.
%     grid   1-by-m row vector of grid points in increasing order, m >= 2
%            (the order is not checked).
%   Counts come from the numbers of COLUMNS: a column vector counts as one
%   point, and of a matrix the first N (for grid: m) elements in storage order
%   (down the first column, then the next) are used.
%
%   Results (1-by-N doubles)
%     idx    left grid index, 1 .. m-1.
%     w      1 at the left point, 0 at the right point; NOT clamped.
%
%   Conventions
%     - idx is the left end of the first grid point strictly greater than x:
%       a query equal to an inner grid point starts the interval to its right
%       (w = 1); a query equal to the last grid point has idx = m-1, w = 0.
%     - Below grid(1) the first interval is used and w > 1; above grid(m) the
%       last interval is used and w < 0 (linear extrapolation). -Inf gives
%       w = Inf, +Inf gives w = -Inf.
%     - A NaN query gives idx = m-1 and w = NaN. On a grid that is not
%       increasing the first point in storage order greater than x decides;
%       NaN grid points are passed over. An interval of zero width gives an
%       infinite or NaN weight.
%     - x with no columns gives 1-by-0 results (grid is then not read).
%     - Built with cmake -DRINGTOOLS_THREADS=ON, independent query points run on
%       several threads; the results are the same to the last bit.
%
%   Errors (identifier: reason)
%     gridbracket:nrhs   "Two input arguments required."
%     gridbracket:nlhs   "Too many output arguments."
%     gridbracket:class  x or grid is not a real, full double array.
%     gridbracket:size   grid has fewer than 2 columns while there are query
%                        points, or x or grid has columns but no rows.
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
