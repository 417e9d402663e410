% RINGPATH  Borrowing-limited consumption plan over one pass of a repeating income profile.
%
%   [A, C, k] = ringpath(Y, R, beta, sigma)
%   [A, C] = ringpath(Y, R, beta, sigma)
%   A = ringpath(Y, R, beta, sigma)
%
%   A household receives an income profile that repeats every n periods, earns
%   the gross interest factor R on its assets, discounts with beta, has
%   marginal utility c^(-sigma) and may not hold negative assets at the end of
%   a period. For each profile (column of Y) ringpath finds the start period
%   from which the household, entering it with zero assets and following the
%   borrowing-limited optimal plan once around the profile, ends the pass with
%   (almost) no assets, and returns that plan.
%
%   Inputs (real, full double arrays)
%     Y      n-by-p matrix, n >= 1: column j is income profile j, row i is
%            period i of the repeating profile. A single row (1-by-p, p > 1)
%            is p one-period profiles, with the warning ringpath:rowVector;
%            pass Y(:) for one profile. An array of more dimensions,
%            n-by-p1-by-p2-..., is read as Y(:, :): its p1*p2*... columns
%            are the profiles, and A, C and k have that many columns.
%     R      gross interest factor (the first element is used).
%     beta   discount factor (first element).
%     sigma  curvature of marginal utility (first element).
%
%   Results (up to three, in this order; a bare call returns A)
%     A      (n+1)-by-p: A(i, j) are the assets at the start of the i-th
%            period of the pass, in pass order, so row i belongs to period
%            mod(k(j) - 1 + i - 1, n) + 1 of the profile; A(1, j) = 0 and
%            A(n+1, j) are the assets left after the last period.
%     C      n-by-p: consumption in each period of the pass, in pass order.
%     k      1-by-p: the 1-based start period of the pass (the period of row 1
%            of A and C).
%   Along each pass A(i+1, j) = R*A(i, j) + Y(period, j) - C(i, j).
%
%   Conventions
%     - Consumption grows by G = (beta*R)^(1/sigma) per period within each
%       segment of the plan; a segment is the longest horizon over which the
%       unconstrained plan keeps assets non-negative (tested before its last
%       period only). Discounted income is counted at most 700 periods ahead.
%     - A pass is accepted when A(n+1, j) < 1e-6 and A(n+1, j) is not below
%       -1e-9 * max(abs(Y(:, j))): a slightly negative end, within rounding
%       at the scale of the income, is accepted; a larger debt is not, even
%       when the pass's assets grew so large on the way (beta*R > 1) that
%       the debt is within their own rounding. The search starts (n mod 10)
%       periods before the peak of the one-turn present value (searched with
%       R floored at 1.0001) and then moves forward one period at a time.
%     - If no start of a column is accepted, ringpath gives the warning
%       ringpath:noStart, which names the column among all the columns of
%       Y, shown (for column 3 of 15) as
%           Warning: k = T!!! (column 3 of 15)
%       and the column holds the pass of the start tried last (k is the
%       period before the first start). Other columns are not affected. NaN
%       income or a NaN R end this way. The warning is given once for each
%       of the first 10 such columns, in column order; when there are more,
%       one more ringpath:noStart warning says how many further columns have
%       none. Silence it with warning('off', 'ringpath:noStart'), or make it
%       an error with warning('error', 'ringpath:noStart'). The columns
%       concerned, all of them, exactly:
%           bad = ~(A(end, :) < 1e-6) | A(end, :) < -1e-9 * max(abs(Y), [], 1);
%       (~(A(end, :) < 1e-6) alone misses only debts beyond rounding), and
%       find(bad) gives their numbers.
%     - When G equals R exactly (for instance beta = 1 with sigma = 1, or
%       beta = 1 with R = 1) the household spends its wealth evenly over each
%       segment's periods, so the plan stays finite.
%     - Y with no columns gives empty results of sizes (n+1)-by-0, n-by-0 and
%       1-by-0.
%     - In the threaded build (build_toolbox(folder, true), or the package
%       installed with the environment variable RINGTOOLS_THREADS=1), independent
%       profiles run on one thread per CPU this process may use (on Linux its
%       affinity mask, as taskset sets it, within its cgroup's CPU quota; every
%       core elsewhere); the results (and warnings) are the same to the last bit.
%       setenv('RINGTOOLS_NUM_THREADS', '2') limits the calls that follow to 2
%       threads (read at each call; anything but a positive integer ends the call
%       with ringpath:value). Under parfor, whose workers share the machine's CPUs,
%       give each worker one: parfevalOnAll(@setenv, 0, 'RINGTOOLS_NUM_THREADS', '1').
%
%   Units and limits
%     - R is a gross factor (1.05 for 5% per period); focbisect takes the net
%       rate r instead.
%     - The 1e-6 threshold and the no-borrowing rule are absolute, so results
%       depend on the units of income: measure income so that its mean is
%       about 1 (for instance divide Y by mean(Y(:)) and scale A and C back).
%       The model would scale exactly, ringpath does not. With 200 weekly
%       profiles drawn by the examples' own generator (the same in MATLAB
%       and Octave),
%           Y = example_draws(17, 52, 200); Y = Y ./ mean(Y);
%           [A, C, k] = ringpath(Y, 1.002, 0.99, 2);
%           [As, Cs, ks] = ringpath(s * Y, 1.002, 0.99, 2);
%           changed = sum(ks ~= k)        % profiles whose start and plan changed
%       s = 1e8 changed 62 profiles and gave 7 warnings; s = 1e-7 changed
%       193, with no warning (every end is then below 1e-6); from s = 10^-3.5
%       to 10^7 nothing changed (the example income_units.m draws it).
%     - Income values are counted at most 700 periods ahead: a plan whose
%       segment is longer than 700 periods stays feasible (the budget holds,
%       assets are not negative) but is no longer optimal. On the profile
%       1 + 0.8*sin(2*pi*(0:n-1)'/n) with R = 1.001, beta = 0.998, sigma = 2
%       the Euler equation C(i+1) = G*C(i) between unconstrained periods
%       holds to 1e-12 up to n = 700 and is off by up to 3.2% at n = 1000 and
%       3.9% at n = 1500.
%     - With beta*R > 1 the household is so patient that it would save
%       without bound: no plan repeats each pass of the ring, and the pass
%       returned, the best plan that ends each pass with no assets, breaks
%       the Euler condition where the ring wraps (C(1) < G*C(n)). ringpath
%       then gives the warning ringpath:patient, once per call, shown as
%           Warning: beta*R > 1: a household this patient has no plan that
%           repeats each pass of the ring (it would save without bound); the
%           pass returned is the best plan that ends each pass with no assets.
%       and returns that pass all the same; at beta*R = 1 exactly there is
%       no warning.
%     - Cost: an accepted profile costs about n^2 operations (more when most
%       starts are refused). A column without an accepted start tries all n
%       starts, each pass at least n periods; passes reuse the segments they
%       share, so such a column costs about n^2 with a larger constant: at
%       n = 2000 one Inf income about 10 times an accepted profile's time,
%       flat or seasonal income with one huge income 30 to 65 times, growing
%       as about n^1.5 to n^2 up to n = 8000. A NaN income costs one pass,
%       and assets that overflow on every pass (G > R) cost about n^2 with a
%       large constant. Rings of up to 24 periods run every plan in full: at
%       most about n^4/2 steps a column, under a millisecond (1 to 10
%       microseconds in the families measured).
%     - Ctrl-C ends a long call with the error ringpath:interrupted and
%       assigns no result.
%
%   Errors (identifier: reason)
%     ringpath:nrhs   "Four input arguments required."
%     ringpath:nlhs   "Max three output arguments allowed."
%     ringpath:class  an input is not a real, full double array.
%     ringpath:size   R, beta or sigma is empty, or Y has columns but no rows.
%     ringpath:interrupted  the user pressed Ctrl-C.
%     ringpath:outOfMemory  the results or scratch could not be allocated.
%
%   Example
%     Y = [0; 0; 0; 5; 0; 0];
%     [A, C, k] = ringpath(Y, 1.05, 0.9, 2)   % k = 4: the pass starts at the income
%
%   See also RINGSMOOTH, FOCBISECT, GRIDBRACKET.
function varargout = ringpath(varargin) %#ok<STOUT,INUSD>
  error('ringpath:notBuilt', ['ringpath is not built: there is no ringpath MEX file in %s. ' ...
        'Run build_toolbox in that folder (MATLAB or Octave), or install the ' ...
        'Octave package (pkg install ringtools-<version>.tar.gz, then pkg load ringtools).'], ...
        fileparts(mfilename('fullpath')));  % only without the MEX file: beside this file it wins
end

%!test
%! % One income of 5 in period 4: the pass starts there and spends it down,
%! % consumption growing by G = sqrt(0.9*1.05) per period.
%! [A, C, k] = ringpath ([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
%! assert (k, 4);
%! assert (A', [0 3.9982793000781554 3.2244094488188981 2.4390038598337003 ...
%!              1.6407283464566942 0.82820313573182391 1.6653345369377348e-15]);
%! assert (C', [1.0017206999218444 0.97378381626316568 0.94662606142614292 ...
%!              0.9202257063686915 0.894561628047705 0.86961329251841346]);
%!test
%! % G = R (beta = 1, sigma = 1, R = 1): even spending over the segment.
%! [A, C, k] = ringpath ([1; 2; 3; 4], 1, 1, 1);
%! assert (k, 3);
%! assert (C', [2.5 2.5 2.5 2.5]);
%! assert (A', [0 0.5 2 0.5 0]);
%!test
%! % No columns: empty results of the documented sizes.
%! [A, C, k] = ringpath (zeros (3, 0), 1.05, 0.9, 2);
%! assert (size (A), [4 0]);
%! assert (size (C), [3 0]);
%! assert (size (k), [1 0]);
%!warning <k = T!!!>
%! % NaN income: no start is accepted; a warning for the column.
%! [A, C, k] = ringpath ([1; NaN; 2], 1.05, 0.9, 2);
%!test
%! % ... and the column holds the pass of the start tried last.
%! warning ("off", "ringpath:noStart", "local");
%! [A, C, k] = ringpath ([1; NaN; 2], 1.05, 0.9, 2);
%! assert (k, 3);
%!error <Four input arguments required> ringpath ([1; 2])
%!error id=ringpath:nrhs ringpath ([1; 2], 1.05, 0.9)
%!error id=ringpath:nlhs [A, C, k, d] = ringpath ([1; 2], 1.05, 0.9, 2);
%!test
%! % One or two results are the first of the three.
%! [A, C, k] = ringpath ([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
%! [A2, C2] = ringpath ([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
%! assert (ringpath ([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2), A);
%! assert ([A2; C2], [A; C]);
%!error id=ringpath:class [A, C, k] = ringpath (single ([1; 2]), 1.05, 0.9, 2);
%!error id=ringpath:size [A, C, k] = ringpath ([1; 2], [], 0.9, 2);

%!demo
%! % A year of weekly income with a harvest in weeks 30 to 38. The plan
%! % starts in week k with no assets and saves the harvest for the weeks
%! % after it; consumption falls by G = (beta*R)^(1/sigma) a week between
%! % the weeks where assets reach zero. (The package's doc/examples folder
%! % holds longer examples: seasonal_income.m draws this with ringsmooth.)
%! weeks = 52;
%! y = 0.6 + 0.2 * cos (2 * pi * (1:weeks)' / weeks);
%! y(30:38) += 3;
%! [A, C, k] = ringpath (y, 1.001, 0.985, 2);
%! printf ("the pass starts in week %d and ends with assets %.2g\n", k, A(end));
%! printf ("consumption from %.3f to %.3f a week (income from %.2f to %.2f)\n", ...
%!         min (C), max (C), min (y), max (y));
%! week = mod (k - 1 + (0:weeks - 1)', weeks) + 1;   % calendar week of row i
%! c(week) = C;  a(week) = A(1:weeks);
%! subplot ("position", [0.15 0.60 0.8 0.35]);   % room below for the x label
%! stairs ([1:weeks weeks + 1], [y; y(end)], "color", [0.5 0.5 0.5]);  hold on;
%! stairs ([1:weeks weeks + 1], [c c(end)], "b", "linewidth", 2);
%! plot ([k k], [0 4], "k--", "linewidth", 1.5);  hold off;  xlim ([1 weeks + 1]);
%! legend ("income", "consumption", "start week k", "location", "northwest");
%! ylabel ("per week");
%! subplot ("position", [0.15 0.15 0.8 0.35]);
%! plot (1:weeks, a, "b", "linewidth", 2);  xlim ([1 weeks + 1]);
%! xlabel ("week of the year");  ylabel ("assets, start of week");
