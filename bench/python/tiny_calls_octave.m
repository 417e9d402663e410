function tiny_calls_octave()
  % Per-call cost of the same tiny calls as tiny_calls.py through the MEX
  % files in Octave (addpath the folder of the MEX files first): the best of
  % 7 runs of 20000 calls each, in microseconds per call, loop included
  % (an empty loop's cost is the first line).
  grid = linspace(0, 2, 5);
  Y = [0; 0; 5; 0];
  Cnext = [0.5 + 0.4 * grid; 0.7 + 0.4 * grid];
  P = [0.9 0.1; 0.2 0.8];
  par = [2 5 0.95 0.04 2];
  N = 20000;
  best = Inf(1, 6);
  for run = 1:7
    t = tic; for i = 1:N, end; best(1) = min(best(1), toc(t));
    t = tic; for i = 1:N, lookup(grid, 0.3); end; best(2) = min(best(2), toc(t));
    t = tic; for i = 1:N, [idx, w] = gridbracket(0.3, grid); end; best(3) = min(best(3), toc(t));
    t = tic; for i = 1:N, [A, C, k] = ringpath(Y, 1.05, 0.9, 2); end; best(4) = min(best(4), toc(t));
    t = tic; for i = 1:N, [A, k, v] = ringsmooth(Y, 1.05); end; best(5) = min(best(5), toc(t));
    t = tic; for i = 1:N, [c, r] = focbisect(0.01, 1, false, Cnext, grid, 1, P, 1, par); end; best(6) = min(best(6), toc(t));
  end
  names = {'empty loop', 'lookup(grid, 0.3) (Octave builtin)', 'gridbracket(0.3, grid)', ...
           'ringpath(Y, 1.05, 0.9, 2), n = 4', 'ringsmooth(Y, 1.05), n = 4', 'focbisect of one agent, ns = 2, m = 5'};
  for c = 1:numel(names)
    printf('%-48s %8.2f\n', names{c}, best(c) / N * 1e6);
  end
end
