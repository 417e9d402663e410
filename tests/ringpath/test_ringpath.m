function test_ringpath()
  % The real ringpath MEX file in Octave: the worked profiles, G = R, the
  % warning, columns, the budget identity, long rings, bad input, the help
  % text, and agreement with the reference implementation (ringpath_ref).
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
  state = warning('off', 'ringpath:patient');  % beta*R = 1.05 > 1
  text = evalc('[A, C, k] = ringpath(y12, 1.05, 1, 1);');
  warning(state);
  assert(isempty(text) && all(isfinite([A; C])) && A(13) < 1e-6, 'G = R = 1.05: a finite accepted plan');
  check_budget(y12, 1.05, A, C, k, 'G = R = 1.05');

  % beta*R > 1: one ringpath:patient warning per call, the results unchanged;
  % none at beta*R = 1 exactly. The pass returned breaks the Euler condition
  % where the ring wraps: consumption falls there instead of growing by G.
  patient = {1.01, 1, true; 2, 0.5, false; 1, 1, false; 1.05, 0.9, false};
  for row = 1:rows(patient)
    [R, beta, warns] = patient{row, :};
    lastwarn('');
    text = evalc('[A, C, k] = ringpath([y12, flipud(y12)], R, beta, 2);');
    [msg, id] = lastwarn();
    assert(numel(strfind(text, 'warning: ringpath: beta*R > 1')) == warns, 'beta*R = %g: "%s"', beta * R, text);
    if warns
      assert(strcmp(id, 'ringpath:patient') && ~isempty(strfind(msg, 'no plan that repeats each pass')) ...
             && ~isempty(strfind(msg, 'best plan that ends each pass with no assets')), 'patient: %s "%s"', id, msg);
      G = sqrt(beta * R);
      assert(all(C(1, :) < G * C(end, :)), 'patient: the Euler condition holds where the ring wraps');
    end
    state = warning('off', 'ringpath:patient');
    [A2, C2, k2] = ringpath([y12, flipud(y12)], R, beta, 2);
    warning(state);
    expect_bits([A2; C2; k2], [A; C; k], sprintf('beta*R = %g: results with the warning off', beta * R));
  end

  % No accepted start: the warning once per such column (up to ten), the others unaffected.
  Y = [[1; NaN; 1], [0; 5; 0], [NaN; 2; 2]];
  lastwarn('');
  text = evalc('[A, C, k] = ringpath(Y, 1.05, 0.9, 2);');
  assert(numel(strfind(text, 'warning: ringpath: k = T!!!')) == 2, 'warning text: "%s"', text);
  % Each names its column, in column order.
  first = strfind(text, 'warning: ringpath: k = T!!! (column 1 of 3)');
  third = strfind(text, 'warning: ringpath: k = T!!! (column 3 of 3)');
  assert(numel(first) == 1 && numel(third) == 1 && first < third, 'warning text names the columns: "%s"', text);
  [msg, id] = lastwarn();
  % Octave puts the function's name before the text; MATLAB does not.
  assert(strcmp(id, 'ringpath:noStart') && any(strcmp(msg, {'k = T!!! (column 3 of 3)', 'ringpath: k = T!!! (column 3 of 3)'})), ...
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
  % Many such columns: the first ten have their warning, one line says how
  % many more there are, and the help's expression finds every one.
  Y25 = [nan(2, 25), ones(2, 3)];
  Y25(:, [3 7]) = 1;
  text = evalc('[A25, C25, k25] = ringpath(Y25, 1.05, 0.9, 2);');
  assert(numel(strfind(text, 'warning: ringpath: k = T!!!')) == 11, 'capped warnings: "%s"', text);
  assert(~isempty(strfind(text, ['k = T!!! for 13 further columns as well (a notice is given for the first 10 only); ' ...
                                 'help ringpath shows how to find them all.'])), 'capped warnings: "%s"', text);
  assert(isequal(find(no_start(Y25, A25)), setdiff(1:25, [3 7])), 'capped warnings: the columns concerned');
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

  % Against the reference implementation (the MEX file ringpath_ref), bit for
  % bit: random short profiles, and the families where every start is tried.
  assert(exist('ringpath_ref') == 3, ['ringpath_ref is not on the path: build the reference MEX files ' ...
         '(target ringpath_ref_mex, folder <build>/ref-mex) and add their folder.']);
  rand('seed', 5);
  params = [1.05 0.9 2; 1.02 0.97 1; 1 0.95 3; 0.98 1 2; 1 1 2; 1.02 0.999 0.5];
  for trial = 1:24
    n = 1 + mod(3 * trial, 9) + 40 * (mod(trial, 4) == 0);
    y = 2 * rand(n, 2);
    y(rand(n, 2) < 0.3) = 0;
    switch mod(trial, 6)
      case 1
        y(1 + mod(trial, n)) = Inf;
      case 2
        y(1 + mod(trial, n), 2) = NaN;
      case 3
        y(1 + mod(trial, n)) = 1e15;
    end
    p = params(1 + mod(trial, rows(params)), :);
    [A, C, k] = quiet_call(@ringpath, y, p);
    [rA, rC, rk] = quiet_call(@ringpath_ref, y, p);
    expect_bits([A; C; k], [rA; rC; rk], sprintf('reference, trial %d', trial));
  end
  % Long rings where every start is tried (one Inf income; flat income with
  % a spike when beta*R > 1; a final spike at R = 1).
  rand('seed', 6);
  Y = 3 * rand(400, 3);
  Y(9, 1) = Inf;
  Y(:, 2) = 1;
  Y(130, 2) = 1e15;
  Y(:, 3) = 1;
  Y(end, 3) = 1e15;
  for p = {[1.05 0.9 2], [1.05 0.985 2], [1 0.985 2]}
    [A, C, k] = quiet_call(@ringpath, Y, p{1});
    [rA, rC, rk] = quiet_call(@ringpath_ref, Y, p{1});
    expect_bits([A; C; k], [rA; rC; rk], sprintf('reference, n = 400, R = %g, beta = %g', p{1}(1), p{1}(2)));
  end

  % The acceptance rule: an end below 1e-6 and not below -1e-9 times the
  % largest |income| of the profile. With beta*R = 1.5 the pass from period
  % 166 of this profile ends owing 1.3e38 (its assets reach 2e53 on the way,
  % so the debt is within their rounding, but no income of at most 3 repays
  % it): refused, and the search goes on to period 169, whose pass ends at 0.
  rand('seed', 42);
  y = 3 * rand(300, 1);
  lastwarn('');
  state = warning('off', 'ringpath:patient');
  [A, C, k] = ringpath(y, 1.5, 1, 0.1);
  warning(state);
  assert(k == 169 && A(end) == 0 && isempty(lastwarn()), 'beyond the -1.3e38 end: k = %d, A(end) = %g', k, A(end));
  [rA, rC, rk] = quiet_call(@ringpath_ref, y, [1.5 1 0.1]);
  expect_bits([A; C; k], [rA; rC; rk], 'beyond the -1.3e38 end, against the reference');

  % The help's expression for the columns without an accepted start matches
  % the noStart warnings, on a table of columns on both sides of each threshold.
  rand('seed', 7);
  Y = 3 * rand(30, 9);
  Y(4, 2) = NaN;
  Y(5, 4) = Inf;
  Y(:, 6) = 1;
  Y(11, 6) = 1e15;
  Y(20, 8) = -Inf;
  for p = {[1.05 0.9 2], [1.05 0.985 2], [1.5 1 0.1], [1 0.985 2]}
    [A, C, k] = quiet_call(@ringpath, Y, p{1});
    warned = false(1, columns(Y));
    for j = 1:columns(Y)
      lastwarn('');
      yj = Y(:, j);
      evalc('[~, ~, ~] = ringpath(yj, p{1}(1), p{1}(2), p{1}(3));');
      [~, id] = lastwarn();
      warned(j) = strcmp(id, 'ringpath:noStart');
    end
    assert(isequal(no_start(Y, A), warned), 'no-start expression, R = %g: %s vs warnings %s', ...
           p{1}(1), mat2str(no_start(Y, A)), mat2str(warned));
  end

  % The help's figures on units: the model scales exactly with income, the
  % absolute thresholds do not.
  warning('off', 'ringpath:noStart');
  rand('seed', 17);
  Y = 0.5 + rand(52, 200);
  Y(rand(52, 200) < 0.2) = 0;
  Y = Y / mean(Y(:));
  [A, C, k] = ringpath(Y, 1.002, 0.99, 2);
  changed = [0 0];
  warned = [0 0];
  scales = [1e8 1e-7];
  for s = 1:2
    [As, Cs, ks] = ringpath(Y * scales(s), 1.002, 0.99, 2);
    changed(s) = sum(ks ~= k);
    warned(s) = sum(no_start(Y * scales(s), As));
  end
  warning('on', 'ringpath:noStart');
  assert(sum(no_start(Y, A)) == 0 && isequal(changed, [70 191]) && isequal(warned, [6 0]), ...
         'units: changed %s, warned %s', mat2str(changed), mat2str(warned));

  % The help's figures on the 700-period cap: the Euler equation between
  % unconstrained periods, exact up to 700 periods, off beyond.
  G = (1.001 * 0.998) ^ (1 / 2);
  gaps = zeros(1, 4);
  lengths = [365 700 1000 1500];
  for i = 1:4
    n = lengths(i);
    y = 1 + 0.8 * sin(2 * pi * (0:n-1)' / n);
    [A, C, k] = ringpath(y, 1.001, 0.998, 2);
    free = A(2:end-1) > 1e-6;
    r = C(2:end) ./ (G * C(1:end-1)) - 1;
    gaps(i) = max(abs(r(free)));
  end
  assert(all(gaps(1:2) < 1e-12) && abs(gaps(3) - 0.032) < 5e-4 && abs(gaps(4) - 0.039) < 5e-4, ...
         'Euler gaps %s', mat2str(gaps, 3));

  % A Y of three dimensions is read as Y(:, :): the same bits as its columns.
  Y3 = reshape([1 2 3 0 0 5 2 2 2 4 0 1 1 1 1 0 7 0], 3, 2, 3);
  [A3, C3, k3] = ringpath(Y3, 1.05, 0.9, 2);
  [A2, C2, k2] = ringpath(reshape(Y3, 3, 6), 1.05, 0.9, 2);
  expect_bits(A3, A2, 'A of a 3-D Y');
  expect_bits(C3, C2, 'C of a 3-D Y');
  expect_bits(k3, k2, 'k of a 3-D Y');

  % One or two results, or none, are the first of the three, and a column
  % without an accepted start still warns (the pass kept is the same).
  yf = [2 0 0 0 0 0 0 0 0 0 0 4]';
  Yf = [yf, circshift(yf, 3), [1; Inf; 2; 0; 0; 0; 0; 0; 0; 0; 0; 0]];
  [A, C, k] = quiet_call(@ringpath, Yf, [1.05 0.9 2]);
  lastwarn('');
  evalc('A1 = ringpath(Yf, 1.05, 0.9, 2);');
  [msg, id] = lastwarn();
  assert(strcmp(id, 'ringpath:noStart'), 'one result: no noStart warning (%s "%s")', id, msg);
  evalc('[A2, C2] = ringpath(Yf, 1.05, 0.9, 2);');
  text = evalc('ringpath(Yf, 1.05, 0.9, 2);');  % assigned, or ans would be the text
  expect_bits(A1, A, 'A alone');
  expect_bits([A2; C2], [A; C], 'A and C');
  expect_bits(ans, A, 'a bare call''s ans');

  % Bad calls end with a clear error, and the session goes on.
  y = [1; 2; 3];
  expect_error(@() ringpath(y, 1.05, 0.9), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() ringpath(y, 1.05, 0.9, 2, 1), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() two_results_three_inputs(y), 'ringpath:nrhs', 'Four input arguments required.');
  expect_error(@() four_results(y), 'ringpath:nlhs', 'Max three output arguments allowed.');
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
  assert(~isempty(strfind(text, 'Warning: k = T!!! (column 3 of 15)')), 'help ringpath shows the warning');
  % ... and the patient warning's whole text, as a call gives it.
  lastwarn('');
  shown = evalc('A0 = ringpath([1; 2; 3], 1.01, 1, 1);');
  [msg, id] = lastwarn();
  assert(strcmp(id, 'ringpath:patient'), 'no patient warning to compare the help with');
  msg = regexprep(msg, '^ringpath: ', '');  % Octave names the function first
  flat = regexprep(strrep(text, '%', ''), '\s+', ' ');
  assert(~isempty(strfind(flat, ['Warning: ' msg])), 'help ringpath does not show the patient warning "%s"', msg);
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

function four_results(y)
  [A, C, k, d] = ringpath(y, 1.05, 0.9, 2);
end

function two_results_three_inputs(y)
  [A, C] = ringpath(y, 1.05, 0.9);
end

function [A, C, k] = quiet_call(f, Y, p)
  % A call with its noStart warnings (and ringpath_ref's printed notices) silenced.
  state = warning('off', 'ringpath:noStart');
  evalc('[A, C, k] = f(Y, p(1), p(2), p(3));');
  warning(state);
end

function bad = no_start(Y, A)
  % The columns without an accepted start, as the help writes it.
  bad = ~(A(end, :) < 1e-6) | A(end, :) < -1e-9 * max(abs(Y), [], 1);
end
