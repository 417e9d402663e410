function test_ringsmooth()
  % The real ringsmooth MEX file in Octave: the worked profiles, the path as
  % the value gap to the peak, slots, empty input, bad input (R <= 1 included),
  % bits against a transcription in Octave code, and the help text.
  R = 1.05;
  [A, k, v] = ringsmooth([0 3; 0 0; 4 0; 0 1], R);
  expect_bits(k, [3 1], 'k of the two-profile example');
  assert(all(abs(v - [22.6 21.8]) < 0.05), 'v of the two-profile example: %s', mat2str(v));
  assert(all(abs(v - [4, 3 + R^-3] ./ (1 - R^-4)) < 1e-12), 'v is the perpetual value at the peak');
  assert(isequal(size(A), [4 2]), 'A is n-by-p');
  assert(all(abs(A(:) - [2.00; 1.02; 0; 2.93; 0; 1.96; 1.02; 0.036]) < 0.005), 'paths: %s', mat2str(A, 4));
  expect_bits(A(3, 1), 0, 'zero assets at the first peak');
  expect_bits(A(1, 2), 0, 'zero assets at the second peak');

  [A, k, v] = ringsmooth([1; 1; 1; 1], R);
  assert(abs(v - 21) < 1e-12 && all(abs(A) < 1e-13), 'constant profile: value 21, path 0');
  [A, k, v] = ringsmooth(zeros(4, 1), R);
  expect_bits([A; k; v], [0; 0; 0; 0; 1; 0], 'all-zero profile');
  [A, k, v] = ringsmooth([-1; 0; 0; 0], R);
  expect_bits([k v], [1 0], 'no positive value: k and v');
  assert(all(abs(A - [0; -0.731; -0.499; -0.256]) < 0.0005), 'no positive value: path %s', mat2str(A, 4));
  [A, k, v] = ringsmooth([2 -3], R);
  expect_bits([A; k; v], [0 0; 1 1; 2 / (1 - 1 / R) 0], 'one period');

  % For R > 1, n <= 1000 and a positive peak: R*A(p) = V(k) - V(p), A >= 0.
  rand('seed', 11);
  for trial = 1:5
    n = 50 * trial + 3;
    Rt = 1 + 0.08 * rand() + 1e-3;
    X = 4 * rand(n, 1);
    [A, k, v] = ringsmooth(X, Rt);
    V = perpetual_values(X, Rt);
    assert(v > 0 && abs(v - V(k)) < 1e-9 * v, 'trial %d: v is V(k)', trial);
    assert(all(abs(Rt * A - (V(k) - V)) < 1e-9 * v), 'trial %d: R*A = V(k) - V', trial);
    assert(all(A > -1e-9 * v), 'trial %d: no negative asset', trial);
  end

  % Slots: one result is the path of three; no columns give empty results.
  Y = [0 3; 0 0; 4 0; 0 1];
  A3 = ringsmooth(Y, R);
  [A, k, v] = ringsmooth(Y, R);
  expect_bits(A3, A, 'one result equals the first of three');
  [A, k, v] = ringsmooth(zeros(4, 0), R);
  assert(isequal(size(A), [4 0]) && isequal(size(k), [1 0]) && isequal(size(v), [1 0]), 'no profiles: empty results');

  % Random profiles of 1 to 1300 periods against a transcription, to the bit.
  for trial = 1:8
    n = [1 81 101 999 1000 1001 1300 1 + floor(1300 * rand())](trial);
    Rt = 1 + [1e-3 0.05 0.5 1e-3 0.05 2e-3 0.05 0.3](trial) * rand() + 1e-9;
    Y = 6 * rand(n, 2) - 1;
    [A, k, v] = ringsmooth(Y, Rt);
    [rA, rk, rv] = transcription(Y, Rt);
    expect_bits(A, rA, sprintf('A, trial %d (n = %d)', trial, n));
    expect_bits(k, rk, sprintf('k, trial %d', trial));
    expect_bits(v, rv, sprintf('v, trial %d', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() ringsmooth([1; 2]), 'ringsmooth:nrhs', 'Two input arguments required.');
  expect_error(@() four_results_three_inputs(), 'ringsmooth:nrhs', 'Two input arguments required.');
  expect_error(@() four_results(), 'ringsmooth:nlhs', 'Max three output arguments allowed.');
  expect_error(@() ringsmooth([1; 2], 1), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got 1.');
  expect_error(@() ringsmooth([1; 2], 0.95), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got 0.95.');
  expect_error(@() ringsmooth([1; 2], NaN), 'ringsmooth:value');
  expect_error(@() ringsmooth([1; 2], Inf), 'ringsmooth:value');
  expect_error(@() ringsmooth(single([1; 2]), R), 'ringsmooth:class', ...
               'Y (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() ringsmooth([1; 2], int32(2)), 'ringsmooth:class');
  expect_error(@() ringsmooth([1; 2] + 1i, R), 'ringsmooth:class');
  expect_error(@() ringsmooth(sparse([1; 2]), R), 'ringsmooth:class');
  expect_error(@() ringsmooth([1; 2], true), 'ringsmooth:class');
  expect_error(@() ringsmooth({1}, R), 'ringsmooth:class');
  expect_error(@() ringsmooth([1; 2], []), 'ringsmooth:size', ...
               'R (argument 2) must have at least one element; got an empty array.');
  expect_error(@() ringsmooth(zeros(0, 3), R), 'ringsmooth:size', ...
               'Y (argument 1) has 3 columns but no rows; each column must be an income profile of at least one period.');
  [A, k] = ringsmooth([0; 0; 4; 0], R);
  expect_bits(k, 3, 'a good call after the bad ones');

  text = evalc('help ringsmooth');
  assert(~isempty(strfind(text, '[A, k, v] = ringsmooth(Y, R)')), 'help ringsmooth shows the call form');
  assert(~isempty(strfind(text, 'R > 1')), 'help ringsmooth says R must exceed 1');
end

function four_results()
  [a, b, c, d] = ringsmooth([1; 2], 1.05);
end

function four_results_three_inputs()
  [a, b, c, d] = ringsmooth([1; 2], 1.05, 3);
end

function V = perpetual_values(X, R)
  % Exact perpetual values for n <= 1000, vectorised: one turn over 1 - R^-n.
  n = numel(X);
  W = (1 ./ R) .^ (0:n - 1);
  V = zeros(n, 1);
  for s = 1:n
    V(s) = W * X([s:n, 1:s - 1]) / (1 - R^-n);
  end
end

function [A, k, v] = transcription(Y, R)
  [n, p] = size(Y);
  A = zeros(n, p);
  k = zeros(1, p);
  v = zeros(1, p);
  W = zeros(n, 1);
  W(1) = 1;
  for i = 2:n
    W(i) = W(i - 1) / R;
  end
  for j = 1:p
    X = Y(:, j);
    [best, kk] = peak(X, W, R);
    A(:, j) = path(X, kk, W, R);
    k(j) = kk + 1;
    v(j) = best;
  end
end

function s = perpetual(X, W, R, s0)
  % s0 is a 0-based position.
  n = numel(X);
  T = min(n, 1000);
  s = 0;
  p = s0;
  for i = 0:T - 1
    s = s + W(i + 1) * X(p + 1);
    p = p + 1;
    if p == n
      p = 0;
    end
  end
  s = s / (1 - W(n) / R);
end

function [best, pos] = peak(X, W, R)
  n = numel(X);
  best = 0;
  pos = 0;
  v = 0;
  for i = 0:n - 1
    if mod(i, 100) == 0
      v = perpetual(X, W, R, i);
    else
      v = R * (v - X(i));
    end
    if best < v
      best = v;
      pos = i;
    end
  end
end

function A = path(X, k, W, R)
  n = numel(X);
  A = zeros(n, 1);
  A(k + 1) = 0;
  a = k + 1;
  if a == n
    a = 0;
  end
  z = (1 - 1 / R) * R;
  d = 0;
  for i = 0:n - 2
    if a == 0
      q = n - 1;
    else
      q = a - 1;
    end
    if mod(i, 80) == 0
      e = perpetual(X, W, R, q);
      d = (1 - 1 / R) * e + z * A(q + 1);
    end
    A(a + 1) = R * A(q + 1) + X(q + 1) - d;
    a = a + 1;
    if a == n
      a = 0;
    end
  end
end
