function bench_gridbracket(quick)
  % BENCH_GRIDBRACKET  gridbracket in Octave against what a user would write
  % instead (lookup plus vectorised weights), the reference MEX file and the
  % threaded build, all in one run, as ratios. Needs gridbracket (build/mex),
  % gridbracket_ref and gridbracket_mt (build/bench-mex) on the path:
  %
  %   octave-cli --eval "addpath('build/mex'); addpath('build/bench-mex'); addpath('bench'); bench_gridbracket"
  %
  % "least" is a call of N queries that does the least work there is (all in
  % the one interval of a 2-point grid: the streaming pass of the C++
  % benchmark, under a millisecond for 10^6 queries): what remains is Octave's
  % own handling of the call, mostly creating the two 1-by-N results and
  % taking them over, the part that no thread of the plug-in can take on.
  if nargin < 1, quick = false; end
  N = 1e6; reps = 9;
  if quick, N = 1e5; reps = 3; end
  printf('%-28s %9s %9s %9s %9s %9s | %8s %8s %8s %6s\n', 'case', 'plug-in', 'lookup', 'ref', 'threads', 'least', ...
         'vs look', 'vs ref', 'threads', 'same');
  z = zeros(1, N);
  for m = [10 100 1000]
    for sorted = [false true]
      rand('seed', 1);
      grid = 10 * ((0:m-1) / (m-1)).^2;
      x = 10.5 * rand(1, N) - 0.25;
      if sorted, x = sort(x); end
      [i1, w1] = gridbracket(x, grid);
      [i2, w2] = lookup_weights(x, grid);
      [i3, w3] = gridbracket_ref(x, grid);
      [i4, w4] = gridbracket_mt(x, grid);
      same = same_bits(i1, i3) && same_bits(w1, w3) && same_bits(i1, i4) && same_bits(w1, w4) && isequal(i1, i2);
      t = [time_of(@() gridbracket(x, grid), reps), time_of(@() lookup_weights(x, grid), reps), ...
           time_of(@() gridbracket_ref(x, grid), max(1, round(reps / 3))), time_of(@() gridbracket_mt(x, grid), reps), ...
           time_of(@() gridbracket(z, [-1 1]), reps)];
      names = {'random', 'sorted'};
      printf('%-28s %8.2fms %8.2fms %8.2fms %8.2fms %8.2fms | %8.1f %8.1f %8.1f %6d\n', ...
             sprintf('m=%d N=%g %s', m, N, names{sorted + 1}), 1000 * t, t(2) / t(1), t(3) / t(1), t(1) / t(4), same);
    end
  end
end

function [idx, w] = lookup_weights(x, grid)
  m = numel(grid);
  idx = min(max(lookup(grid, x), 1), m - 1);
  w = 1 - (x - grid(idx)) ./ (grid(idx + 1) - grid(idx));
end

function t = time_of(f, reps)
  times = zeros(1, reps);
  for r = 1:reps
    tic; [a, b] = f(); times(r) = toc; %#ok<ASGLU>
  end
  t = median(times);
end

function s = same_bits(a, b)
  s = isequal(size(a), size(b)) && all(typecast(a(:), 'uint64') == typecast(b(:), 'uint64') | (isnan(a(:)) & isnan(b(:))));
end
