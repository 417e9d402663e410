function results = focbisect_octave(N, reps, sigma)
% FOCBISECT_OCTAVE  focbisect in one Octave process against its straightforward
% twin focbisect_ref (tests/focbisect/reference.hpp as a MEX file), the
% threaded build focbisect_mt, and the bisection a user would write in Octave,
% vectorised over agents (bisect_vectorised.m). Prints ratios (times faster than the named rival,
% medians of `reps` interleaved runs) and checks that plug-in, twin and
% threaded build give the same bits.
%
%   cmake --build <build> --target focbisect_octave focbisect_ref_bench_mex focbisect_mt_bench_mex
%   octave-cli --eval "addpath('<build>/mex', '<build>/bench-mex', 'bench'); focbisect_octave"
% sigma (default 2): a whole number takes the fast powers by products, any
% other (1.5, 2.7) by exp/log.
  if nargin < 1, N = 1e5; end
  if nargin < 2, reps = 3; end
  if nargin < 3, sigma = 2; end
  printf('focbisect, N = %g agents, sigma = %g, %d cores; times faster than the named rival\n', N, sigma, nproc());
  printf('%-22s %9s %11s %9s  %s\n', 'case', 'vs ref', 'vs Octave', 'threads', 'same bits');
  results = struct('ns', {}, 'm', {}, 'ref', {}, 'user', {}, 'threads', {});
  for ns = [2 5]
    for m = [10 17 30 50 100 500]
      args = economy(N, ns, m, sigma);
      t = zeros(reps, 4);
      for r = 1:reps
        tic; [c, e] = focbisect(args{:}); t(r, 1) = toc;
        tic; [cr, er] = focbisect_ref(args{:}); t(r, 2) = toc;
        tic; [cm, em] = focbisect_mt(args{:}); t(r, 3) = toc;
        tic; cv = bisect_vectorised(args{:}); t(r, 4) = toc;
      end
      same = isequaln(typecast([c e], 'uint64'), typecast([cr er], 'uint64')) && ...
             isequaln(typecast([c e], 'uint64'), typecast([cm em], 'uint64'));
      assert(max(abs(cv - c)) < 1e-6, 'the vectorised bisection solves another problem');
      t = median(t, 1);
      results(end + 1) = struct('ns', ns, 'm', m, 'ref', t(2) / t(1), 'user', t(4) / t(1), 'threads', t(1) / t(3));
      printf('ns=%d m=%-4d %12.2f %11.2f %9.1f  %d\n', ns, m, t(2) / t(1), t(4) / t(1), t(1) / t(3), same);
    end
  end
end

% The benchmark economy of bench/focbisect_bench.cpp: a quadratic grid on
% [0, 20], a concave table, persistent states, cash up to 15.5.
function args = economy(N, ns, m, sigma)
  rand('seed', 3);
  grid = 20 * ((0:m-1) / (m-1)).^2;
  Cnext = 0.4 + 0.6 * sqrt(repmat(grid, ns, 1)) + 0.1 * repmat((0:ns-1)', 1, m);
  P = 0.2 / ns * ones(ns) + 0.8 * eye(ns);
  cash = 0.5 + 15 * rand(1, N);
  state = 1 + floor(ns * rand(1, N));
  args = {1e-3 * ones(1, N), cash, false(1, N), Cnext, grid, state, P, cash, [ns m 0.95 0.04 sigma]};
end
