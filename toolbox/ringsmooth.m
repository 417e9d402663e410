% RINGSMOOTH  Constant-consumption asset paths for endlessly repeated income profiles.
%
%   [A, k, v] = ringsmooth(Y, R)
%
%   Each column of Y is an income profile of n periods that repeats forever
%   (the period after n is period 1 again). With gross interest factor R a
%   household keeps consumption constant at the level the profile supports
%   forever, holding zero assets at the period from which the profile's
%   present value is largest. For each profile ringsmooth returns that period
%   k, that value v, and the asset path A that goes with it.
%
%   Inputs (real, full double arrays)
%     Y   n-by-p matrix, n >= 1: column j is income profile j, row i period i,
%         in any unit of money (A and v come out in the same unit). An
%         array of more dimensions, n-by-p1-by-p2-..., is read as Y(:, :):
%         its p1*p2*... columns are the profiles.
%     R   gross interest factor per period, R > 1 (its first element is used):
%         1 plus the interest rate of one period, 1.0002 for 0.02% a day.
%         focbisect takes the net rate r = R - 1 instead.
%
%   Results (any of 0 to 3 may be asked for)
%     A   n-by-p: A(i, j) is the assets at the START of period i of profile j,
%         in profile order (not rotated); A(k(j), j) = 0. Assets follow
%             A(next) = R * A(i) + Y(i, j) - c,
%         with c the constant consumption.
%     k   1-by-p: the first period whose perpetual value
%             V(i) = Y(i) + Y(i+1)/R + Y(i+2)/R^2 + ...   (round the ring)
%         is largest; k = 1 when no value exceeds 0.
%     v   1-by-p: that largest value V(k); v = 0 when no value exceeds 0.
%
%   How k, A and v relate (n <= 1000, v > 0)
%     - Consumption is c = (1 - 1/R) * v: the interest on the value at k.
%     - R * A(i) = V(k) - V(i): assets hold what the income ahead is worth
%       less than at the peak, so none is negative, and the path would come
%       back to 0 at k after a full turn.
%
%   Limits
%     - R must exceed 1: at R = 1 the repeated profile has no finite value,
%       below 1 it has none that means anything.
%     - Sums of the income ahead stop after 1000 periods but are still divided
%       by 1 - R^-n, the discount of the whole turn. Beyond 1000 periods v is
%       then too low when R is near 1: for n = 1460 (four years of days) and a
%       constant income it is 28% below the exact value at R = 1.0002 and 18%
%       below at R = 1.001 (16% to 26% for seasonal profiles); at R = 1.01 it
%       is off by less than 0.01%. Consumption then changes at every
%       recomputation and the path need not close.
%     - The peak search updates the value period by period and starts afresh
%       from a direct sum every 100 periods; consumption is recomputed every
%       80 periods, counted from k.
%
%   Edge cases
%     - When no value exceeds 0 (no positive income, say) k = 1 and the path
%       is still built from period 1, with negative consumption and negative
%       assets.
%     - A 1-by-n Y (n > 1) is n profiles of one period each, and the call
%       warns (ringsmooth:rowVector); pass Y(:) for one profile of n periods.
%     - Y with no columns gives results of sizes n-by-0, 1-by-0, 1-by-0.
%     - Income is not checked: a NaN or Inf in a profile runs through the
%       arithmetic as it is.
%     - Ctrl-C ends a long call (ringsmooth:interrupted); nothing is assigned.
%     - In the threaded build (build_toolbox(folder, true), or the package
%       installed with the environment variable RINGTOOLS_THREADS=1), independent
%       profiles run on one thread per CPU this process may use (on Linux its
%       affinity mask, as taskset sets it, within its cgroup's CPU quota; every
%       core elsewhere); the results are the same to the last bit.
%       setenv('RINGTOOLS_NUM_THREADS', '2') limits the calls that follow to 2
%       threads (read at each call; anything but a positive integer ends the call
%       with ringsmooth:value). Under parfor, whose workers share the machine's CPUs,
%       give each worker one: parfevalOnAll(@setenv, 0, 'RINGTOOLS_NUM_THREADS', '1').
%
%   Errors (identifier: reason)
%     ringsmooth:nrhs         "Two input arguments required."
%     ringsmooth:nlhs         "Max three output arguments allowed."
%     ringsmooth:class        Y or R is not a real, full double array.
%     ringsmooth:size         R is empty, or Y has columns but no rows.
%     ringsmooth:value        R is not a finite number above 1.
%     ringsmooth:interrupted  the user pressed Ctrl-C.
%     ringsmooth:outOfMemory  the results or scratch could not be allocated.
%
%   Example
%     [A, k, v] = ringsmooth([0 3; 0 0; 4 0; 0 1], 1.05)
%     % k = [3 1], v ~ [22.6 21.8],
%     % A ~ [2.00 0; 1.02 1.96; 0 1.02; 2.93 0.036]
%
%   See also RINGPATH, FOCBISECT, GRIDBRACKET.
function varargout = ringsmooth(varargin) %#ok<STOUT,INUSD>
  error('ringsmooth:notBuilt', ['ringsmooth is not built: there is no ringsmooth MEX file in %s. ' ...
        'Run build_toolbox in that folder (MATLAB or Octave), or install the ' ...
        'Octave package (pkg install ringtools-<version>.tar.gz, then pkg load ringtools).'], ...
        fileparts(mfilename('fullpath')));  % only without the MEX file: beside this file it wins
end

%!test
%! % Two profiles: zero assets where each repeated profile's value peaks.
%! [A, k, v] = ringsmooth ([0 3; 0 0; 4 0; 0 1], 1.05);
%! assert (k, [3 1]);
%! assert (v, [22.560946608277003 21.792958440880469]);
%! assert (A(3, 1), 0);
%! assert (A(1, 2), 0);
%! assert (A, [2.00 0; 1.02 1.96; 0 1.02; 2.93 0.036], 0.006);
%!test
%! % The budget holds with one constant consumption level around the ring.
%! Y = [0; 0; 4; 0];
%! [A, k] = ringsmooth (Y, 1.05);
%! c = 1.05 * A + Y - A([2:end 1]);
%! assert (c, c(1) * ones (4, 1), 1e-12);
%!test
%! [A, k, v] = ringsmooth (zeros (5, 0), 1.05);
%! assert (size (A), [5 0]);
%! assert (size (k), [1 0]);
%! assert (size (v), [1 0]);
%!error id=ringsmooth:nrhs ringsmooth ([1; 2])
%!error id=ringsmooth:value ringsmooth ([1; 2], 1)
%!error id=ringsmooth:class ringsmooth ([1; 2], 1 + 2i)

%!demo
%! % Constant consumption over a repeated year of two harvests: assets are
%! % zero in week k, where the value of the income ahead is largest, and
%! % carry the household from one harvest to the next.
%! weeks = 52;
%! y = 0.6 * ones (weeks, 1);
%! y(8:12) += 1.2;  y(30:38) += 3;
%! R = 1.001;
%! [A, k, v] = ringsmooth (y, R);
%! c = (1 - 1 / R) * v;
%! printf ("zero assets in week %d; value %.1f; consumption %.4f a week\n", k, v, c);
%! printf ("the budget closes: %g\n", max (abs (R * A + y - A([2:end 1]) - c)));
%! subplot ("position", [0.15 0.60 0.8 0.35]);   % room below for the x label
%! stairs ([1:weeks weeks + 1], [y; y(end)], "color", [0.5 0.5 0.5]);  hold on;
%! plot ([1 weeks + 1], [c c], "r", "linewidth", 2);  hold off;
%! xlim ([1 weeks + 1]);  ylabel ("per week");
%! legend ("income", "consumption", "location", "northwest");
%! subplot ("position", [0.15 0.15 0.8 0.35]);
%! plot (1:weeks, A, "r", "linewidth", 2);  xlim ([1 weeks + 1]);
%! xlabel ("week of the year");  ylabel ("assets, start of week");
