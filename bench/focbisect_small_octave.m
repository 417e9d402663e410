function t = focbisect_small_octave(reps)
% FOCBISECT_SMALL_OCTAVE  Small focbisect calls in Octave, side by side with
% the straightforward MEX file of the same rule (focbisect_ref, from
% tests/focbisect/reference.hpp): one agent, one held at the borrowing limit,
% two agents; ns = 2, m = 5. Each call is timed in a loop of `reps` calls,
% the two files interleaved, five rounds; prints the medians in microseconds
% and the ratio (above 1: the plug-in is faster), and checks the bits agree.
% A MEX file named focbisect_before on the path (another commit's build) is
% timed in the same rounds and shown beside them.
%
%   octave-cli --eval "addpath('<build>/mex', '<build>/ref-mex', 'bench'); focbisect_small_octave;"
  if nargin < 1, reps = 20000; end
  ns = 2; m = 5; grid = linspace(0, 4, m);
  Cnext = 0.4 + 0.3 * repmat(grid, ns, 1) + 0.1 * (0:ns - 1)';
  P = [0.9 0.1; 0.2 0.8]; par = [ns m 0.95 0.04 2];
  cases = {'one agent',  {1e-3, 2, false, Cnext, grid, 1, P, 2, par}
           'held agent', {1e-3, 2, true, Cnext, grid, 1, P, 2, par}
           'two agents', {1e-3 * [1 1], [2 3], [false false], Cnext, grid, [1 2], P, [2 3], par}};
  before = exist('focbisect_before') == 3;
  printf('%-12s %14s %14s %7s', 'call', 'focbisect, us', 'the ref, us', 'ratio');
  if before, printf(' %11s', 'before, us'); end
  printf('\n');
  t = zeros(rows(cases), 3);
  for k = 1:rows(cases)
    a = cases{k, 2};
    [c, e] = focbisect(a{:});
    [cr, er] = focbisect_ref(a{:});
    assert(isequal(typecast([c e], 'uint64'), typecast([cr er], 'uint64')), '%s: the bits differ', cases{k, 1});
    round_times = zeros(5, 3);
    for r = 1:5
      tic; for i = 1:reps, [c, e] = focbisect(a{:}); end; round_times(r, 1) = toc / reps;
      tic; for i = 1:reps, [c, e] = focbisect_ref(a{:}); end; round_times(r, 2) = toc / reps;
      if before
        tic; for i = 1:reps, [c, e] = focbisect_before(a{:}); end; round_times(r, 3) = toc / reps;
      end
    end
    t(k, :) = 1e6 * median(round_times, 1);
    printf('%-12s %14.2f %14.2f %7.2f', cases{k, 1}, t(k, 1), t(k, 2), t(k, 2) / t(k, 1));
    if before, printf(' %11.2f', t(k, 3)); end
    printf('\n');
  end
end
