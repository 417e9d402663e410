function bench_gridbracket(quick)
  % BENCH_GRIDBRACKET  gridbracket in Octave against what a user would write
  % instead (lookup plus vectorised weights), the reference MEX file and the
  % threaded build, all in one run, as ratios. Needs gridbracket (build/mex),
  % gridbracket_ref and gridbracket_mt (build/bench-mex) on the path:
  %
  %   octave-cli --eval "addpath('build/mex'); addpath('build/bench-mex'); addpath('bench'); bench_gridbracket"
  %
  % "host" is the time Octave takes to create two 1-by-N results and hand
  % them back (zeros(1, N) twice, then a copy of each): the part of a call
  % that no plug-in code can run on more threads.
  if nargin < 1, quick = false; end
  N = 1e6; reps = 9;
  if quick, N = 1e5; reps = 3; end
  printf('%-28s %9s %9s %9s %9s %9s | %8s %8s %8s %6s\n', 'case', 'plug-in', 'lookup', 'ref', 'threads', 'host', ...
         'vs look', 'vs ref', 'threads', 'same');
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
           time_of(@() host_part(N), reps)];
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

function [a, b] = host_part(N)
  a = zeros(1, N); b = zeros(1, N);
  a(1) = 1; b(1) = 1;   % a write forces Octave to hold its own copy, as it does with a MEX file's results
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
