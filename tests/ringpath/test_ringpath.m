function test_ringpath()
  % The real ringpath MEX file in Octave: the worked profiles, G = R, the
  % warning, columns, the budget identity, long rings, bad input, the help
  % text, and agreement with a transcription in Octave code.
  y12 = [2; 0; 0; 0; 0; 0; 0; 0; 0; 0; 0; 4];
  [A, C, k] = ringpath(y12, 1.05, 0.9, 2);
  assert(k == 12, 'twelve periods: k = %g', k);
  assert(all(abs(A([1 2 3 12 13]) - [0; 3.27; 4.73; 0.506; 0]) < 5e-3), 'twelve periods: assets');
  assert(A(13) < 0, 'twelve periods: the accepted pass ends a hair below zero');
  check_budget(y12, 1.05, A, C, k, 'twelve periods');

  [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  assert(k == 4, 'six periods: k = %g', k);
  assert(all(abs(A - [0; 4.00; 3.22; 2.44; 1.64; 0.828; 0]) < 5e-3), 'six periods: assets');
  expect_bits(C(2:end), C(1:end-1) * sqrt(0.9 * 1.05), 'six periods: consumption falls by G');

  [A, C, k] = ringpath(ones(5, 1), 1.05, 0.9, 2);
  expect_bits([A; C; k], [zeros(6, 1); ones(5, 1); 1], 'constant income');
  [A, C, k] = ringpath(ones(5, 1), 1, 0.95, 2);
  expect_bits([A; C; k], [zeros(6, 1); ones(5, 1); 5], 'constant income, R = 1');
  [A, C, k] = ringpath(3.5, 1.05, 0.9, 2);
  expect_bits([A; C; k], [0; 0; 3.5; 1], 'one period');

  % G = R: the wealth is spent evenly (in present value), no warning.
  text = evalc('[A, C, k] = ringpath(y12, 1, 1, 2);');
  assert(isempty(text), 'G = R = 1 printed "%s"', text);
  expect_bits(C, 0.5 * ones(12, 1), 'G = R = 1: consumption');
  expect_bits(A, [0; 3.5; 5; 4.5; 4; 3.5; 3; 2.5; 2; 1.5; 1; 0.5; 0], 'G = R = 1: assets');
  assert(k == 12, 'G = R = 1: k');
  text = evalc('[A, C, k] = ringpath(y12, 1.05, 1, 1);');
  assert(isempty(text) && all(isfinite([A; C])) && A(13) < 1e-6, 'G = R = 1.05: a finite accepted plan');
  check_budget(y12, 1.05, A, C, k, 'G = R = 1.05');

  % No accepted start: the warning once per such column, the others unaffected.
  Y = [[1; NaN; 1], [0; 5; 0], [NaN; 2; 2]];
  lastwarn('');
  text = evalc('[A, C, k] = ringpath(Y, 1.05, 0.9, 2);');
  assert(numel(strfind(text, 'warning: ringpath: k = T!!!')) == 2, 'warning text: "%s"', text);
  [msg, id] = lastwarn();
  % Octave puts the function's name before the text; MATLAB does not.
  assert(strcmp(id, 'ringpath:noStart') && any(strcmp(msg, {'k = T!!!', 'ringpath: k = T!!!'})), ...
         'lastwarn: %s "%s"', id, msg);
  % Users can silence the notice, or make it an error.
  state = warning('off', 'ringpath:noStart');
  text = evalc('[A, C, k] = ringpath(Y, 1.05, 0.9, 2);');
  assert(isempty(text), 'silenced notice printed "%s"', text);
  warning('error', 'ringpath:noStart');
  try
    [A, C, k] = ringpath(Y, 1.05, 0.9, 2);
    error('test:noError', 'noStart as an error: no error');
  catch err
    assert(strcmp(err.identifier, 'ringpath:noStart'), 'noStart as an error: %s', err.identifier);
  end
  warning(state);
  [A, C, k] = ringpath(Y, 1.05, 0.9, 2);
  [A1, C1, k1] = ringpath(Y(:, 2), 1.05, 0.9, 2);
  assert(k(1) == 3 && k(2) == k1, 'warning column: k = %s', mat2str(k));
  expect_bits(A(:, 2), A1, 'good column beside warning columns: assets');
  expect_bits(C(:, 2), C1, 'good column beside warning columns: consumption');

  % Several columns give the same as one column at a time.
  rand('seed', 11);
  Y = 3 * rand(17, 5);
  Y(Y < 0.8) = 0;
  [A, C, k] = ringpath(Y, 1.03, 0.95, 1.5);
  for j = 1:columns(Y)
    [Aj, Cj, kj] = ringpath(Y(:, j), 1.03, 0.95, 1.5);
    expect_bits([A(:, j); C(:, j); k(j)], [Aj; Cj; kj], sprintf('column %d alone', j));
  end
  check_budget(Y, 1.03, A, C, k, 'several columns');

  % A long ring: direct sums stop at 700 periods, segments run past 50.
  n = 750;
  y = 1 + 0.8 * sin(2 * pi * (0:n-1)' / n);
  [A, C, k] = ringpath(y, 1.05, 0.9, 2);
  assert(all(isfinite([A; C])) && A(end) < 1e-6 && all(A(1:end-1) >= 0), 'long ring: an accepted plan');
  check_budget(y, 1.05, A, C, k, 'long ring');

  % No columns: empty results of the documented sizes.
  [A, C, k] = ringpath(zeros(5, 0), 1.05, 0.9, 2);
  assert(isequal(size(A), [6 0]) && isequal(size(C), [5 0]) && isequal(size(k), [1 0]), 'Y 5x0');
  [A, C, k] = ringpath([], 1.05, 0.9, 2);
  assert(isequal(size(A), [1 0]) && isequal(size(C), [0 0]) && isequal(size(k), [1 0]), 'Y 0x0');

  % Random short profiles against a transcription in Octave code.
  rand('seed', 5);
  params = [1.05 0.9 2; 1.02 0.97 1; 1 0.95 3; 0.98 1 2; 1 1 2];
  for trial = 1:10
    n = 1 + mod(3 * trial, 9);
    y = 2 * rand(n, 1);
    y(rand(n, 1) < 0.3) = 0;
    p = params(1 + mod(trial, rows(params)), :);
    [A, C, k] = ringpath(y, p(1), p(2), p(3));
    [rA, rC, rk] = transcription(y, p(1), p(2), p(3));
    expect_bits([A; C; k], [rA; rC; rk], sprintf('transcription, trial %d', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  y = [1; 2; 3];
  expect_error(@() ringpath(y, 1.05, 0.9), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() ringpath(y, 1.05, 0.9, 2, 1), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() two_results_three_inputs(y), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() two_results(y), 'ringpath:nlhs', 'Three output arguments required.');
  expect_error(@() four_results(y), 'ringpath:nlhs', 'Three output arguments required.');
  expect_error(@() ringpath(y, 1.05, 0.9, 2), 'ringpath:nlhs', 'Three output arguments required.');
  expect_error(@() three_results(single(y), 1.05, 0.9, 2), 'ringpath:class', ...
               'Y (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() three_results(y + 1i, 1.05, 0.9, 2), 'ringpath:class');
  expect_error(@() three_results(sparse(y), 1.05, 0.9, 2), 'ringpath:class');
  expect_error(@() three_results(y, int32(1), 0.9, 2), 'ringpath:class', ...
               'R (argument 2) must be a real, full double array; got an int32 array.');
  expect_error(@() three_results(y, 1.05, true, 2), 'ringpath:class');
  expect_error(@() three_results(y, 1.05, 0.9, '2'), 'ringpath:class');
  expect_error(@() three_results(y, {1.05}, 0.9, 2), 'ringpath:class');
  expect_error(@() three_results(y, [], 0.9, 2), 'ringpath:size', ...
               'R (argument 2) must have at least one element; got an empty array.');
  expect_error(@() three_results(y, 1.05, zeros(1, 0), 2), 'ringpath:size');
  expect_error(@() three_results(y, 1.05, 0.9, []), 'ringpath:size');
  expect_error(@() three_results(zeros(0, 3), 1.05, 0.9, 2), 'ringpath:size', ...
               'Y (argument 1) has 3 columns but no rows; expected an n-by-p matrix of income profiles with n >= 1 periods.');
  [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  assert(k == 4, 'a good call after the bad ones');

  text = evalc('help ringpath');
  assert(~isempty(strfind(text, '[A, C, k] = ringpath(Y, R, beta, sigma)')), 'help ringpath shows the call form');
  assert(~isempty(strfind(text, 'Warning: k = T!!!')), 'help ringpath shows the warning');
end

function check_budget(Y, R, A, C, k, what)
  % A(i+1) = R*A(i) + y - c along every pass, in pass order from k; the pass
  % computes each asset exactly so, hence to the bit.
  n = rows(Y);
  for j = 1:columns(Y)
    y = Y(mod(k(j) - 1 + (0:n-1), n) + 1, j);
    expect_bits(A(2:end, j), R * A(1:end-1, j) + y - C(:, j), sprintf('%s: budget of column %d', what, j));
  end
end

function three_results(varargin)
  [A, C, k] = ringpath(varargin{:});
end

function two_results(y)
  [A, C] = ringpath(y, 1.05, 0.9, 2);
end

function four_results(y)
  [A, C, k, d] = ringpath(y, 1.05, 0.9, 2);
end

function two_results_three_inputs(y)
  [A, C] = ringpath(y, 1.05, 0.9);
end

function [A, C, k] = transcription(y, R, beta, sigma)
  % The start search for one profile, written out in Octave code (0-based
  % positions p are stored at p + 1).
  n = numel(y);
  W = zeros(n, 1);
  W(1) = 1;
  for i = 2:n
    W(i) = W(i - 1) / R;
  end
  G = (beta * R) ^ (1 / sigma);
  if 1.0001 > R
    rate = 1.0001;
  else
    rate = R;
  end
  a = rate ^ (1 - n);
  best = 0;
  peak = 0;
  v = 0;
  for i = 0:n-1
    if mod(i, 70) == 0
      v = ring_sum(n, n, y, W, i);
    else
      v = rate * (v - y(i)) + a * y(i);
    end
    if best < v
      best = v;
      peak = i;
    end
  end
  s = mod(n + peak - mod(n, 10), n);
  found = false;
  for t = 1:n
    [A, C] = pass(n, y, s, W, R, G);
    if A(n + 1) < 1e-6
      found = true;
      break;
    end
    s = mod(s + 1, n);
  end
  if ~found
    s = mod(s - 1, n);
  end
  k = s + 1;
end

function sum = ring_sum(n, L, y, W, s)
  T = min(L, 700);
  sum = 0;
  p = s;
  for i = 0:T-1
    sum = sum + W(i + 1) * y(p + 1);
    p = mod(p + 1, n);
  end
end

function [A, C, flag] = segment(n, L, y, b, W, R, G, A0)
  A = zeros(L + 1, 1);
  C = zeros(L, 1);
  A(1) = A0;
  flag = 0;
  p = b;
  for i = 0:L-1
    if mod(i, 50) == 0
      q = G / R;
      if q == 1
        f = 1 / (L - i);
      else
        f = (1 - q) / (1 - q ^ (L - i));
      end
      h = ring_sum(n, L - i, y, W, p);
      C(i + 1) = f * (R * A(i + 1) + h);
    else
      C(i + 1) = C(i) * G;
    end
    A(i + 2) = R * A(i + 1) + y(p + 1) - C(i + 1);
    if i + 1 < L && A(i + 2) < 0
      flag = 1;
      return;
    end
    p = mod(p + 1, n);
  end
end

function [A, C] = pass(n, y, k, W, R, G)
  A = zeros(n + 1, 1);
  C = zeros(n, 1);
  t = 0;
  pos = k;
  while t < n
    for len = n:-1:1
      [As, Cs, flag] = segment(n, len, y, pos, W, R, G, A(t + 1));
      if flag == 0
        break;
      end
    end
    c = min(len, n - t);
    A(t + 1:t + c) = As(1:c);
    C(t + 1:t + c) = Cs(1:c);
    A(t + c + 1) = As(c + 1);
    t = t + len;
    pos = mod(pos + len, n);
  end
end
