function test_ringsmooth()
  % The real ringsmooth MEX file in Octave: the worked profiles, the path as
  % the value gap to the peak, the figures the help states, slots, empty
  % input, row profiles, bad input (R <= 1 included), and bits against the
  % reference implementation built as the MEX file ringsmooth_ref.
  assert(exist('ringsmooth_ref') == 3, ['ringsmooth_ref (the reference implementation as a MEX file) is not ' ...
         'on the path: build the target ringsmooth_ref_mex and add <build>/ref-mex to the path']);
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
    c = Rt * A + X - A([2:end 1]);  % the budget, period by period
    assert(all(abs(c - (1 - 1 / Rt) * v) < 1e-9 * v), 'trial %d: consumption is (1 - 1/R) * v', trial);
  end

  % Beyond 1000 periods: the sums stop at 1000 terms, so for R near 1 the value
  % is too low by the figures the help gives (n = 1460, constant income and
  % two seasonal profiles, against the exact value of the whole turn).
  n = 1460;
  t = (0:n - 1)';
  profiles = [ones(n, 1), 1 + 0.5 * cos(2 * pi * t / 365), 0.5 + 2.5 * (mod(t, 365) < 40)];
  for Rt = [1.0002 1.001 1.01]
    [A, k, v] = ringsmooth(profiles, Rt);
    exact = zeros(1, 3);
    for j = 1:3
      exact(j) = max(perpetual_values(profiles(:, j), Rt));
    end
    low = 100 * (1 - v ./ exact);
    switch Rt
      case 1.0002
        assert(round(low(1)) == 28 && all(round(low(2:3)) >= 16 & round(low(2:3)) <= 26), ...
               'R = 1.0002: %s%% low', mat2str(low, 3));
      case 1.001
        assert(round(low(1)) == 18 && all(round(low(2:3)) >= 16 & round(low(2:3)) <= 26), ...
               'R = 1.001: %s%% low', mat2str(low, 3));
      otherwise
        assert(all(abs(low) < 0.01), 'R = 1.01: %s%% off', mat2str(low, 3));
    end
  end
  % ... and consumption changes at every recomputation, every 80 periods from k.
  n = 1201;
  X = 1 + 0.5 * cos(2 * pi * (0:n - 1)' / 300);
  [A, k] = ringsmooth(X, 1.0002);
  order = mod(k - 1 + (0:n - 2)', n) + 1;  % the periods from k on, round the ring
  c = 1.0002 * A(order) + X(order) - A(mod(order, n) + 1);
  changes = find(abs(diff(c)) > 1e-9) + 1;  % steps (1-based) where c differs from the step before
  assert(isequal(changes', 81:80:n - 1), 'consumption changes at steps %s', mat2str(changes'));

  % Slots: one result is the path of three; no columns give empty results.
  Y = [0 3; 0 0; 4 0; 0 1];
  A3 = ringsmooth(Y, R);
  [A, k, v] = ringsmooth(Y, R);
  expect_bits(A3, A, 'one result equals the first of three');
  [A, k, v] = ringsmooth(zeros(4, 0), R);
  assert(isequal(size(A), [4 0]) && isequal(size(k), [1 0]) && isequal(size(v), [1 0]), 'no profiles: empty results');

  % A row is as many one-period profiles, and the call says so.
  lastwarn('');
  [A, k, v] = ringsmooth([2 -3 4], R);
  [msg, id] = lastwarn();
  assert(strcmp(id, 'ringsmooth:rowVector') && ~isempty(strfind(msg, 'one-period profile')) ...
         && ~isempty(strfind(msg, 'Y(:)')), 'row warning: %s "%s"', id, msg);
  expect_bits([A; k; v], [0 0 0; 1 1 1; 2 / (1 - 1 / R) 0 4 / (1 - 1 / R)], 'a row of one-period profiles');
  state = warning('off', 'ringsmooth:rowVector');
  lastwarn('');
  ringsmooth([2 -3 4], R);
  warning(state);
  assert(isempty(lastwarn()), 'the row warning can be silenced');
  for Y = {[2; -3; 4], 2, zeros(1, 0)}
    lastwarn('');
    ringsmooth(Y{1}, R);
    assert(isempty(lastwarn()), 'no row warning for a %s Y', mat2str(size(Y{1})));
  end

  % Profiles of 1 to 2100 periods against the reference implementation, to the
  % bit: around the batches of sums, the 1000-term cap, and NaN and Inf income.
  for trial = 1:12
    n = [1 81 101 999 1000 1001 1300 2000 2100 1 + floor(2100 * rand()) 777 1001](trial);
    Rt = 1 + [1e-3 0.05 0.5 1e-3 0.05 2e-3 0.05 2e-4 0.3 0.1 0.02 0.01](trial) * rand() + 1e-9;
    Y = 6 * rand(n, 3) - 1;
    if trial > 10
      Y(1 + floor(n * rand()), 2) = NaN;
      Y(1 + floor(n * rand()), 3) = Inf;
      Y(1 + floor(n * rand()), 3) = -Inf;
    end
    [A, k, v] = ringsmooth(Y, Rt);
    [rA, rk, rv] = ringsmooth_ref(Y, Rt);
    expect_bits(A, rA, sprintf('A, trial %d (n = %d)', trial, n));
    expect_bits(k, rk, sprintf('k, trial %d', trial));
    expect_bits(v, rv, sprintf('v, trial %d', trial));
  end

  % A Y of three dimensions is read as Y(:, :): the same bits as its columns.
  Y3 = reshape([1 2 3 0 0 5 2 2 2 4 0 1 1 1 1 0 7 0], 3, 2, 3);
  [A3, k3, v3] = ringsmooth(Y3, R);
  [A2, k2, v2] = ringsmooth(reshape(Y3, 3, 6), R);
  expect_bits(A3, A2, 'A of a 3-D Y');
  expect_bits(k3, k2, 'k of a 3-D Y');
  expect_bits(v3, v2, 'v of a 3-D Y');

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() ringsmooth([1; 2]), 'ringsmooth:nrhs', 'Two input arguments required.');
  expect_error(@() four_results_three_inputs(), 'ringsmooth:nrhs', 'Two input arguments required.');
  expect_error(@() four_results(), 'ringsmooth:nlhs', 'Max three output arguments allowed.');
  expect_error(@() ringsmooth([1; 2], 1), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got 1.');
  expect_error(@() ringsmooth([1; 2], 0.95), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got 0.95.');
  expect_error(@() ringsmooth([1; 2], NaN), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got NaN.');
  expect_error(@() ringsmooth([1; 2], Inf), 'ringsmooth:value', ...
               'R (argument 2) must exceed 1 (a finite gross interest factor); got Inf.');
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
               'Y (argument 1) has 3 columns but no rows; expected an n-by-p matrix of income profiles with n >= 1 periods.');
  [A, k] = ringsmooth([0; 0; 4; 0], R);
  expect_bits(k, 3, 'a good call after the bad ones');

  text = evalc('help ringsmooth');
  assert(~isempty(strfind(text, '[A, k, v] = ringsmooth(Y, R)')), 'help ringsmooth shows the call form');
  for fact = {'R > 1', 'n >= 1', 'c = (1 - 1/R) * v', 'R * A(i) = V(k) - V(i)', 'stop after 1000 periods', ...
              'n = 1460', '28% below the exact value at R = 1.0002', '18%', 'below at R = 1.001', ...
              '16% to 26% for seasonal profiles', 'R = 1.01', 'less than 0.01%', 'every 100 periods', ...
              '80 periods, counted from k', 'k = 1 when no value exceeds 0', 'ringsmooth:rowVector', ...
              'Y(:)', 'net rate r = R - 1'}
    assert(~isempty(strfind(text, fact{1})), 'help ringsmooth no longer states "%s"', fact{1});
  end
end

function four_results()
  [a, b, c, d] = ringsmooth([1; 2], 1.05);
end

function four_results_three_inputs()
  [a, b, c, d] = ringsmooth([1; 2], 1.05, 3);
end

function V = perpetual_values(X, R)
  % Exact perpetual values, vectorised: the value of one whole turn over 1 - R^-n.
  n = numel(X);
  W = (1 ./ R) .^ (0:n - 1);
  V = zeros(n, 1);
  for s = 1:n
    V(s) = W * X([s:n, 1:s - 1]) / (1 - R^-n);
  end
end
