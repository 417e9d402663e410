function out = ringpath_families(mode, quick, builds)
% RINGPATH_FAMILIES  ringpath over the matrix of income families, in Octave.
% The table of families below is bench/families.hpp's, drawn from the same
% generator with the same seeds and arithmetic: a row is the same input here
% and in the C++ program ringpath_families (tools/bench_families.sh).
%
%   ringpath_families('inputs')          each row's checksum, as
%   ringpath_families('inputs', true)    tools/bench_families.sh --inputs [--quick] prints it
%   rows = ringpath_families('rows', quick)   the rows: name, Y, R, beta, sigma, ordinary, spike
%   T = ringpath_families('run', quick, builds)
%       times each row for every build, side by side and interleaved (best of
%       rounds), and compares the bits of A, C and k with the reference
%       build (label 'reference', e.g. ringpath_ref) where it runs (rows it
%       would take more than 2 s on, predicted as n^2 per column, n^4 on the
%       spike families, are left to the builds alone), else with
%       the first build. builds: an m-by-2 cell {label, function handle}; the
%       last is the new build and each ratio is its time over another's.
%       Default: {'reference', @ringpath_ref; 'new', @ringpath}.
  if nargin < 2 || isempty(quick), quick = false; end
  switch mode
    case 'inputs'
      for r = matrix(quick)
        Y = r.Y(:);
        printf('%s\t%s\t%s\t%s\t%s\t%s %s %s\n', r.name, num2hex(sum(Y)), num2hex(Y(1)), ...
               num2hex(Y(floor(numel(Y) / 2) + 1)), num2hex(Y(end)), num2hex(r.R), num2hex(r.beta), num2hex(r.sigma));
      end
    case 'rows'
      out = matrix(quick);
    case 'run'
      if nargin < 3, builds = {'reference', @ringpath_ref; 'new', @ringpath}; end
      out = run(matrix(quick), builds);
    otherwise
      error('ringpath_families:mode', 'mode must be ''inputs'', ''rows'' or ''run'', not ''%s''', mode);
  end
end

% ---- the families: name, income, R, beta, sigma, spike place, spike, spike family, seed ----
% (the spike families try every start; the others are the ordinary rows unless beta*R >= 1)

function F = table()
  o = {1.02, 0.95, 2};   % ringpath(Y, 1.02, 0.95, 2): beta*R = 0.969
  F = { ...
    'noisy, max(0, .)',          'noisy',        o{:}, 'none',  0,   false, 11; ...
    'noisy, signed',             'noisy signed', o{:}, 'none',  0,   false, 12; ...
    'uniform [0, 2)',            'uniform',      o{:}, 'none',  0,   false, 13; ...
    'lognormal',                 'lognormal',    o{:}, 'none',  0,   false, 14; ...
    '70% zeros',                 'zeros',        o{:}, 'none',  0,   false, 15; ...
    'smooth seasonal',           'seasonal',     o{:}, 'none',  0,   false, 16; ...
    'noisy, one spike 100',      'noisy',        o{:}, 'third', 100, false, 11; ...
    'noisy, one spike 1e6',      'noisy',        o{:}, 'third', 1e6, false, 11; ...
    'noisy, beta*R 0.9',         'noisy',  1.02, 0.9 / 1.02,   2, 'none', 0, false, 11; ...
    'noisy, beta*R 0.99',        'noisy',  1.02, 0.99 / 1.02,  2, 'none', 0, false, 11; ...
    'noisy, beta*R 0.999',       'noisy',  1.02, 0.999 / 1.02, 2, 'none', 0, false, 11; ...
    'noisy, beta*R 1',           'noisy',  1.25, 0.8,          2, 'none', 0, false, 11; ...
    'noisy, beta*R 1.001',       'noisy',  1.02, 1.001 / 1.02, 2, 'none', 0, false, 11; ...
    'noisy, sigma 1',            'noisy',  1.02, 0.95,         1, 'none', 0, false, 11; ...
    'noisy, sigma 5',            'noisy',  1.02, 0.95,         5, 'none', 0, false, 11; ...
    'harvest season + noise',    'harvest',      o{:}, 'none',  0,   false, 17; ...
    'persistent AR(1)',          'persistent',   o{:}, 'none',  0,   false, 18; ...
    'payday every 7th',          'payday',       o{:}, 'none',  0,   false, 19; ...
    'rare windfalls',            'windfalls',    o{:}, 'none',  0,   false, 20; ...
    'spikes: flat, 1e15, beta*R > 1',       'flat',     1.05,  0.985,  2, 'third', 1e15, true, 5; ...
    'spikes: flat, 1e15, beta*R = 1',       'flat',     1.25,  0.8,    2, 'third', 1e15, true, 5; ...
    'spikes: flat, 1e15, R 1.001, b .9995', 'flat',     1.001, 0.9995, 2, 'third', 1e15, true, 5; ...
    'spikes: harvest, 1e15, beta*R > 1',    'harvest',  1.05,  0.985,  2, 'third', 1e15, true, 5; ...
    'spikes: flat, two of 1e15',            'flat',     1.05,  0.985,  2, 'two',   1e15, true, 5; ...
    'spikes: flat, 1e6',                    'flat',     1.05,  0.985,  2, 'third', 1e6,  true, 5; ...
    'spikes: flat, beta*R > 1',             'flat',     1.05,  0.985,  2, 'none',  0,    true, 5; ...
    'spikes: uniform [0, 3), beta*R > 1',   'uniform3', 1.05,  0.985,  2, 'none',  0,    true, 3; ...
    'spikes: harvest, beta*R = 1',          'harvest',  1.25,  0.8,    2, 'none',  0,    true, 5};
end

% Every ordinary family on short rings (n = 12 and 52, 200 and 100 columns)
% and at n = 365, 2000, 5000, 20000 with about 20000 periods in all; the
% spike families at n = 365 and 2000, one column.
function rows = matrix(quick)
  F = table();
  rows = struct('name', {}, 'Y', {}, 'R', {}, 'beta', {}, 'sigma', {}, 'ordinary', {}, 'spike', {});
  for i = 1:rows_of(F)
    f = F(i, :);
    if quick
      if ~any(strcmp(f{1}, {'noisy, max(0, .)', 'lognormal', 'noisy, beta*R 1.001', 'spikes: flat, 1e15, beta*R > 1'}))
        continue;
      end
      ns = 365; ps = 4 - 3 * f{8};
    elseif f{8}
      ns = [365 2000]; ps = [1 1];
    else
      ns = [12 52 365 2000 5000 20000]; ps = [200 100 max(1, floor((20000 + floor([365 2000 5000 20000] / 2)) ./ [365 2000 5000 20000]))];
    end
    for j = 1:numel(ns)
      n = ns(j); p = ps(j);
      rows(end+1) = struct('name', sprintf('%s n=%d p=%d', f{1}, n, p), 'Y', incomes(f, n, p), 'R', f{3}, ...
                           'beta', f{4}, 'sigma', f{5}, 'ordinary', ~f{8} && f{4} * f{3} < 1, 'spike', f{8});
    end
  end
end

function m = rows_of(F)
  m = size(F, 1);
end

% ---- the generator: Park and Miller's minimal standard, multiplier 48271 ----

% K uniform draws continuing from state x, and the state after them: the k-th
% draw is (48271^k mod M) * x mod M, the powers made by doubling.
function [u, x] = draws(x, K)
  M = 2147483647;
  if K == 0, u = zeros(1, 0); return; end
  P = 48271;
  while numel(P) < K
    P = [P, mulmod(P, P(end))];
  end
  P = P(1:K);
  s = mulmod(P, x);
  u = s / M;
  x = s(end);
end

% a.*b mod M, exact in doubles: b in halves of 16 bits, every product below 2^48.
function c = mulmod(a, b)
  M = 2147483647;
  hi = floor(b / 65536); lo = b - hi * 65536;
  c = mod(mod(a .* hi, M) * 65536 + a .* lo, M);
end

% Twelve draws a period summed in order, less 6 (bench/families.hpp's normal()).
function z = normals(u, n)
  U = reshape(u, 12, n);
  s = U(1, :);
  for i = 2:12
    s = s + U(i, :);
  end
  z = s - 6;
end

function Y = incomes(f, n, p)
  Y = zeros(n, p);
  x = f{9};
  t = 0:n-1;
  for j = 1:p
    switch f{2}
      case 'noisy'
        [u, x] = draws(x, 12 * n);
        y = max(0, 1 + 0.5 * sin(2 * pi * t / n) + 0.3 * normals(u, n));
      case 'noisy signed'
        [u, x] = draws(x, 12 * n);
        y = 1 + 0.5 * sin(2 * pi * t / n) + 0.3 * normals(u, n);
      case 'uniform'
        [u, x] = draws(x, n);
        y = 2 * u;
      case 'lognormal'
        [u, x] = draws(x, 12 * n);
        y = exp(0.5 * normals(u, n));
      case 'zeros'
        [u, x] = draws(x, 2 * n);
        U = reshape(u, 2, n);
        y = 3 * U(2, :);
        y(U(1, :) < 0.7) = 0;
      case 'seasonal'
        y = 1 + 0.5 * sin(2 * pi * t / n);
      case 'harvest'
        [u, x] = draws(x, n + 1);
        harvest = floor(n * u(1));
        y = 0.6 + 0.2 * cos(2 * pi * t / n) + 3 * (mod(t - harvest + n, n) < 1 + floor(n / 8)) + 0.3 * u(2:end);
      case 'persistent'
        [u, x] = draws(x, 12 * n);
        z = normals(u, n);
        y = zeros(1, n); a = 0;
        for i = 1:n
          a = 0.95 * a + 0.1 * z(i);
          y(i) = max(0, 1 + a);
        end
      case 'payday'
        y = 7 * (mod(t, 7) == 0);
      case 'windfalls'
        [u, x] = draws(x, 2 * n);
        U = reshape(u, 2, n);
        y = 0.2 * ones(1, n);
        y(U(1, :) < 0.05) = 20 * U(2, U(1, :) < 0.05);
      case 'flat'
        y = ones(1, n);
      case 'uniform3'
        [u, x] = draws(x, n);
        y = 3 * u;
    end
    switch f{6}
      case 'third'
        y(floor(n / 3) + 1) = f{7};
      case 'two'
        y(floor(n / 8)) = f{7};
        y(floor(n / 2)) = f{7};
    end
    Y(:, j) = y(:);
  end
end

% ---- timing ----

function T = run(rows, builds)
  % The spike families find no start: their k = T!!! warnings are not shown.
  state = warning('off', 'all');
  cleanup = onCleanup(@() warning(state));
  B = rows_of(builds); new = B;
  labels = builds(:, 1)';
  isref = strcmp(labels, 'reference');
  printf('ringpath over income families in Octave: %d rows; times in ms, best of interleaved rounds\n', numel(rows));
  printf('%-46s', 'row (family, n, columns)');
  printf(' %10s', labels{:});
  for b = find(~isref & (1:B) ~= new), printf(' %10s', [labels{new} '/' labels{b}]); end
  printf('  bits\n');
  T = struct('name', {}, 'times', {}, 'ordinary', {}, 'spike', {}, 'same', {});
  refSeen = containers.Map();   % family: reference seconds per n^2 and column
  for r = rows
    t = nan(1, B); outs = cell(1, B);
    key = regexprep(r.name, ' n=.*', '');
    for b = 1:B
      % The reference's cost: n^2 per column, n^4 on the spike families.
      cost = size(r.Y, 2) * size(r.Y, 1) ^ (2 + 2 * r.spike);
      if isref(b) && isKey(refSeen, key) && refSeen(key) * cost > 2
        continue;   % the reference would take more than 2 s
      end
      tic; [A, C, k] = call(builds{b, 2}, isref(b), r); t(b) = toc;
      outs{b} = {A, C, k};
      if isref(b), refSeen(key) = t(b) / cost; end
    end
    rounds = min(15, max(3, floor(0.25 * B / sum(t(~isnan(t))))));
    for round = 1:rounds
      for i = 0:B-1
        b = mod(i + round, B) + 1;
        if isnan(t(b)) || (isref(b) && t(b) > 0.25), continue; end
        tic; [~, ~, ~] = call(builds{b, 2}, isref(b), r); t(b) = min(t(b), toc);
      end
    end
    ran = ~cellfun(@isempty, outs);
    want = find(isref & ran, 1);
    if isempty(want), want = find(ran, 1); end
    same = true;
    for b = 1:B
      if b ~= want && ~isempty(outs{b}), same = same && bits_equal(outs{b}, outs{want}); end
    end
    printf('%-46s', r.name); printf(' %10.3f', 1e3 * t);
    for b = find(~isref & (1:B) ~= new), printf(' %10.2f', t(new) / t(b)); end
    if same && isref(want), verdict = 'same'; elseif same, verdict = 'same (builds only)'; else, verdict = 'DIFFER'; end
    printf('  %s\n', verdict);
    T(end+1) = struct('name', r.name, 'times', t, 'ordinary', r.ordinary, 'spike', r.spike, 'same', same);
  end
  for b = find(~isref & (1:B) ~= new)
    x = arrayfun(@(s) s.times(new) / s.times(b), T);
    o = [T.ordinary];
    [worst, w] = max(x);
    printf('%s/%s: geometric mean over the %d ordinary rows %.3f; worst row %.2f: %s\n', labels{new}, labels{b}, ...
           sum(o), exp(mean(log(x(o)))), worst, T(w).name);
  end
  if ~all([T.same]), printf('\n!!! THE BITS DIFFER in %d rows !!!\n', sum(~[T.same])); end
end

% One call; the reference MEX file prints its k = T!!! notices, kept quiet here.
function [A, C, k] = call(f, quiet, r)
  if quiet
    [~, A, C, k] = evalc('f(r.Y, r.R, r.beta, r.sigma)');
  else
    [A, C, k] = f(r.Y, r.R, r.beta, r.sigma);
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
