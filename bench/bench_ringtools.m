function results = bench_ringtools(outdir, quick)
% BENCH_RINGTOOLS  Times each plug-in in one Octave process against its
% straightforward twin (<name>_ref, the reference implementation kept in
% tests/<name>/reference.hpp), the threaded build (<name>_mt) and, where users
% have one, what they would write in Octave instead. Reports ratios, never
% seconds alone, and checks that plug-in and twin agree to the bit. Then
% ringpath over the matrix of income families (bench/ringpath_families.m).
%
%   cmake --build <build> --target bench_octave       (runs this script)
%   bench_ringtools(outdir)         writes outdir/ratios.csv and outdir/ratios.png
%   bench_ringtools(outdir, true)   fewer and smaller cases, for a quick look
%
% Needs <build>/mex, <build>/bench-mex and this folder on the path.
  if nargin < 1, outdir = pwd; end
  if nargin < 2, quick = false; end
  if ~exist(outdir, 'dir'), mkdir(outdir); end
  cores = nproc();
  printf('ringtools benchmark, %d cores; ratios are times faster than the named rival\n\n', cores);
  printf('%-40s %10s %10s %10s %8s  %s\n', 'case', 'vs ref', 'vs Octave', 'threads', 'scaling', 'same bits');
  results = struct('name', {}, 'ref', {}, 'user', {}, 'threads', {}, 'same', {});

  % ---- gridbracket: N query points, grid of m points ----
  Ns = [1e5 1e6]; ms = [10 100 1000];
  if quick, Ns = 1e5; end
  for N = Ns
    for m = ms
      rand('seed', 1);
      grid = 10 * ((0:m-1) / (m-1)).^2;
      x = 10.5 * rand(1, N) - 0.25;
      [t, same] = time_all(@() gridbracket(x, grid), @() gridbracket_ref(x, grid), ...
                           @() gridbracket_mt(x, grid), @() lookup_weights(x, grid), 2);
      results(end+1) = report(sprintf('gridbracket m=%d N=%g', m, N), t, same, cores);
    end
  end

  % ---- focbisect: N agents, ns states, grid of m points ----
  N = 1e5; if quick, N = 2e4; end
  for ns = [2 10]
    for m = [10 100 500 1000]
      [lo, hi, held, Cnext, grid, state, P, cash, par] = economy(N, ns, m);
      args = {lo, hi, held, Cnext, grid, state, P, cash, par};
      [t, same] = time_all(@() focbisect(args{:}), @() focbisect_ref(args{:}), ...
                           @() focbisect_mt(args{:}), @() bisect_vectorised(args{:}), 2);
      results(end+1) = report(sprintf('focbisect ns=%d m=%d N=%g', ns, m, N), t, same, cores);
    end
  end

  % ---- ringpath and ringsmooth: p income profiles of n periods ----
  for n = [12 52 365 1000]
    p = max(2, round(2000 / n)); if n >= 365, p = 15; end
    if quick, p = max(2, round(p / 5)); end
    Y = profiles(n, p);
    R = 1.001; beta = 0.985; sigma = 2;   % a weekly, impatient household
    [t, same] = time_all(@() call3(@ringpath, Y, R, beta, sigma), @() call3(@ringpath_ref, Y, R, beta, sigma), ...
                         @() call3(@ringpath_mt, Y, R, beta, sigma), [], 3);
    results(end+1) = report(sprintf('ringpath n=%d p=%d', n, p), t, same, cores);
  end
  for n = [12 52 365 1000]
    p = round(2e6 / (10 * n)); if quick, p = round(p / 5); end
    Y = profiles(n, p);
    [t, same] = time_all(@() call3(@ringsmooth, Y, 1.0005), @() call3(@ringsmooth_ref, Y, 1.0005), ...
                         @() call3(@ringsmooth_mt, Y, 1.0005), [], 3);
    results(end+1) = report(sprintf('ringsmooth n=%d p=%d', n, p), t, same, cores);
  end

  % ---- ringpath over the income families (bench/ringpath_families.m) ----
  % Against the reference and any earlier build on the path as
  % ringpath_<commit> (tools/bench_families.sh --octave makes them).
  printf('\n');
  builds = {'reference', @ringpath_ref};
  for c = {'566d666', '3ae6e79'}
    if exist(['ringpath_' c{1}], 'file'), builds(end+1, :) = {c{1}, str2func(['ringpath_' c{1}])}; end
  end
  builds(end+1, :) = {'new', @ringpath};
  ringpath_families('run', quick, builds);
  printf('\n');

  write_csv(fullfile(outdir, 'ratios.csv'), results, cores);
  plot_ratios(fullfile(outdir, 'ratios.csv'), fullfile(outdir, 'ratios.png'));
  printf('\nwrote %s and %s\n', fullfile(outdir, 'ratios.csv'), fullfile(outdir, 'ratios.png'));
end

function out = call3(f, varargin)
  [a, b, c] = f(varargin{:});
  out = {a, b, c};
end

% Best of several runs (the first run is not timed) for each contender, and
% whether the plug-in, its twin and the threaded build give the same bits.
function [t, same] = time_all(fast, ref, threads, user, nout)
  fs = {fast, ref, threads, user};
  t = nan(1, 4); outs = cell(1, 4);
  for k = 1:4
    if isempty(fs{k}), continue; end
    [t(k), outs{k}] = best_time(fs{k}, nout);
  end
  same = bits_equal(outs{1}, outs{2}) && bits_equal(outs{1}, outs{3});
end

function [best, out] = best_time(f, nout)
  out = cell(1, nout);
  if nout == 3
    out = f();
  else
    [out{1:nout}] = f();
  end
  best = Inf; total = 0; runs = 0;
  while runs < 3 || (total < 1 && runs < 20)
    tic;
    if nout == 3, f(); else, [~, ~] = f(); end
    e = toc;
    best = min(best, e); total = total + e; runs = runs + 1;
  end
end

function s = bits_equal(a, b)
  s = numel(a) == numel(b);
  for k = 1:min(numel(a), numel(b))
    x = a{k}; y = b{k};
    s = s && isequal(size(x), size(y)) && all(isnan(x(:)) == isnan(y(:))) && ...
        isequal(typecast(x(~isnan(x)), 'uint64'), typecast(y(~isnan(y)), 'uint64'));
  end
end

function r = report(name, t, same, cores)
  r = struct('name', name, 'ref', t(2) / t(1), 'user', t(4) / t(1), 'threads', t(1) / t(3), 'same', same);
  printf('%-40s %10.1f %10s %10.1f %8.2f  %s\n', name, r.ref, num_or_dash(r.user), r.threads, r.threads / cores, ...
         yes_no(same));
end

function s = num_or_dash(v)
  if isnan(v), s = '-'; else, s = sprintf('%.1f', v); end
end

function s = yes_no(b)
  if b, s = 'yes'; else, s = 'NO'; end
end

% ---- what a user would write instead ----

function [idx, w] = lookup_weights(x, grid)
  m = numel(grid);
  idx = min(max(lookup(grid, x), 1), m - 1);
  w = 1 - (x - grid(idx)) ./ (grid(idx + 1) - grid(idx));
end

% bisect_vectorised (bench/bisect_vectorised.m): the bisection of focbisect
% vectorised over agents, as a user would write it in Octave.

% ---- data ----

function [lo, hi, held, Cnext, grid, state, P, cash, par] = economy(N, ns, m)
  rand('seed', 3);
  grid = 20 * ((0:m-1) / (m-1)).^2;
  Cnext = 0.4 + 0.6 * sqrt(repmat(grid, ns, 1)) + 0.1 * repmat((0:ns-1)', 1, m);
  P = 0.2 / ns * ones(ns) + 0.8 * eye(ns);
  cash = 0.5 + 15 * rand(1, N);
  lo = 1e-3 * ones(1, N); hi = cash;
  held = false(1, N);
  state = 1 + floor(ns * rand(1, N));
  par = [ns m 0.95 0.04 2];
end

% A year of income per column: a seasonal wave, a harvest season, noise.
function Y = profiles(n, p)
  rand('seed', 5);
  t = (0:n-1)';
  Y = zeros(n, p);
  for j = 1:p
    harvest = floor(n * rand());
    season = mod(t - harvest, n) < 1 + floor(n / 8);
    Y(:, j) = 0.6 + 0.2 * cos(2 * pi * t / n) + 3 * season + 0.3 * rand(n, 1);
  end
end

% ---- output ----

function write_csv(file, results, cores)
  f = fopen(file, 'w');
  fprintf(f, 'case,vs_reference,vs_octave,threads_speedup,threads_per_core,same_bits,cores=%d\n', cores);
  for r = results
    fprintf(f, '%s,%.2f,%.2f,%.2f,%.3f,%d\n', r.name, r.ref, r.user, r.threads, r.threads / cores, r.same);
  end
  fclose(f);
end
