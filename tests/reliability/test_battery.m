function test_battery()
  % Bad calls of every plug-in in one Octave session: each must end with an
  % error whose identifier is plugin:reason, and the session must go on; at
  % the end valid calls still give the right answers.
  calls = bad_calls();
  for i = 1:numel(calls)
    c = calls{i};
    try
      invoke(c.fn, c.nout, c.args);
    catch err
      assert(strcmp(err.identifier, c.id), 'call %d (%s): identifier "%s", expected "%s" (%s)', ...
             i, c.what, err.identifier, c.id, err.message);
      continue;
    end
    error('battery:noError', 'call %d (%s) succeeded; expected %s', i, c.what, c.id);
  end
  printf('battery: %d bad calls, each refused with its identifier\n', numel(calls));

  % The session is alive and the plug-ins still answer correctly.
  [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  assert(k == 4 && abs(A(2) - 4.00) < 0.005 && A(end) < 1e-6, 'ringpath after the battery');
  [A, k, v] = ringsmooth([0 3; 0 0; 4 0; 0 1], 1.05);
  assert(isequal(k, [3 1]) && all(abs(v - [22.6 21.8]) < 0.05), 'ringsmooth after the battery');
  [e, grid, P, par] = economy();
  [c, resid] = focbisect([0.01 0.01], [1 1], [false false], e, grid, [1 2], P, [1 1], par);
  assert(abs(c(1) - 0.656) < 0.001 && abs(c(2) - 0.749) < 0.001 && resid(1) == 0, 'focbisect after the battery');
  [idx, w] = gridbracket([0.5 2 3.5], [1 2 3]);
  assert(isequal(idx, [1 2 2]) && isequal(w, [1.5 1 -0.5]), 'gridbracket after the battery');
  [idx, w] = gridbracket([0.5; 2; 3.5], [1; 2; 3]);
  assert(isequal(idx, [1 2 2]) && isequal(w, [1.5 1 -0.5]), 'gridbracket of columns after the battery');
end

function invoke(fn, nout, args)
  out = cell(1, nout);
  if nout == 0
    fn(args{:});
  else
    [out{1:nout}] = fn(args{:});
  end
end

function [Cn, grid, P, par] = economy()
  grid = 0:0.5:2;
  Cn = 0.5 + 0.4 * grid + 0.2 * [0; 1];
  P = [0.9 0.1; 0.2 0.8];
  par = [2 5 0.95 0.04 2];
end

function calls = bad_calls()
  calls = {};
  not_double = {single(1), int32(1), uint8(1), 1 + 2i, sparse(1), true, 'a', {1}, struct('a', 1), @sin};
  function add(what, fn, nout, args, id)
    calls{end + 1} = struct('what', what, 'fn', fn, 'nout', nout, 'args', {args}, 'id', id);
  end
  function every_class(name, fn, nout, args, slots, id)
    % Each listed slot replaced by each value that is not a real, full double.
    for s = slots
      for v = 1:numel(not_double)
        a = args;
        a{s} = not_double{v};
        add(sprintf('%s argument %d as %s', name, s, class(not_double{v})), fn, nout, a, id);
      end
    end
  end

  % ringpath(Y, R, beta, sigma) with exactly three results.
  rp = {[2; 0; 0; 4], 1.05, 0.9, 2};
  add('ringpath, no inputs', @ringpath, 3, {}, 'ringpath:nrhs');
  add('ringpath, five inputs', @ringpath, 3, [rp {1}], 'ringpath:nrhs');
  add('ringpath, both counts wrong', @ringpath, 1, rp(1:3), 'ringpath:nrhs');
  for nout = [0 1 2]
    add(sprintf('ringpath, %d results', nout), @ringpath, nout, rp, 'ringpath:nlhs');
  end
  every_class('ringpath', @ringpath, 3, rp, 1:4, 'ringpath:class');
  add('ringpath, Y with columns but no rows', @ringpath, 3, {zeros(0, 3), 1.05, 0.9, 2}, 'ringpath:size');
  for s = 2:4
    a = rp; a{s} = [];
    add(sprintf('ringpath, empty argument %d', s), @ringpath, 3, a, 'ringpath:size');
  end

  % ringsmooth(Y, R) with up to three results.
  rs = {[0; 0; 4; 0], 1.05};
  add('ringsmooth, one input', @ringsmooth, 1, rs(1), 'ringsmooth:nrhs');
  add('ringsmooth, three inputs and four results', @ringsmooth, 4, [rs {1}], 'ringsmooth:nrhs');
  add('ringsmooth, four results', @ringsmooth, 4, rs, 'ringsmooth:nlhs');
  every_class('ringsmooth', @ringsmooth, 1, rs, 1:2, 'ringsmooth:class');
  add('ringsmooth, Y with columns but no rows', @ringsmooth, 1, {zeros(0, 2), 1.05}, 'ringsmooth:size');
  add('ringsmooth, Y with one column but no rows', @ringsmooth, 1, {zeros(0, 1), 1.05}, 'ringsmooth:size');
  add('ringsmooth, empty R', @ringsmooth, 1, {rs{1}, []}, 'ringsmooth:size');
  for R = [1 0.95 0 -1.05 NaN Inf]
    add(sprintf('ringsmooth, R = %g', R), @ringsmooth, 1, {rs{1}, R}, 'ringsmooth:value');
  end

  % focbisect(lo, hi, held, Cnext, grid, state, P, cash, par) with up to two results.
  [Cn, grid, P, par] = economy();
  fb = {[0.01 0.01], [1 1], [false false], Cn, grid, [1 2], P, [1 1], par};
  add('focbisect, eight inputs', @focbisect, 1, fb(1:8), 'focbisect:nrhs');
  add('focbisect, ten inputs', @focbisect, 1, [fb {1}], 'focbisect:nrhs');
  add('focbisect, three results', @focbisect, 3, fb, 'focbisect:nlhs');
  every_class('focbisect', @focbisect, 1, fb, [1 2 4:9], 'focbisect:class');
  for v = {1 + 2i, sparse(true), 'ab', {1, 2}, struct('a', {1, 2}), @sin}
    a = fb; a{3} = v{1};
    add(sprintf('focbisect, held as %s', class(v{1})), @focbisect, 1, a, 'focbisect:class');
  end
  shapes = {
    'lo with columns but no rows', 1, zeros(0, 2)
    'hi shorter than lo', 2, 1
    'held shorter than lo', 3, false
    'state shorter than lo', 6, 1
    'cash shorter than lo', 8, 1
    'par of four elements', 9, [2 5 0.95 0.04]
    'table smaller than ns*m', 4, Cn(:, 1:4)
    'grid shorter than m', 5, grid(1:4)
    'P smaller than ns*ns', 7, P(1, :)
    'lo a 2-by-2 matrix', 1, [0.01 0.01; 0.01 0.01]
    'hi as a 2-by-1-by-2 array', 2, ones(2, 1, 2)
    'cash longer than lo', 8, [1 1 1]
    'state a 2-by-2 matrix', 6, [1 2; 1 2]
    'Cnext m-by-ns (transposed)', 4, Cn'
    'Cnext wider than m', 4, [Cn Cn(:, end)]
    'Cnext a vector of ns*m + 1', 4, [Cn(:); 1]
    'grid longer than m', 5, [grid 3]
    'P as a vector of ns*ns', 7, P(:)
    'm = 4 with a 5-point grid', 9, [2 4 0.95 0.04 2]
  };
  for r = 1:rows(shapes)
    a = fb; a{shapes{r, 2}} = shapes{r, 3};
    add(['focbisect, ' shapes{r, 1}], @focbisect, 1, a, 'focbisect:size');
  end
  values = {
    'ns = 0', 9, [0 5 0.95 0.04 2]
    'ns = NaN', 9, [NaN 5 0.95 0.04 2]
    'ns = -3', 9, [-3 5 0.95 0.04 2]
    'ns = 1e12', 9, [1e12 5 0.95 0.04 2]
    'm = 1', 9, [2 1 0.95 0.04 2]
    'm = 1.9 (truncates to 1)', 9, [2 1.9 0.95 0.04 2]
    'm = Inf', 9, [2 Inf 0.95 0.04 2]
    'state 0', 6, [0 1]
    'state 3 of 2', 6, [1 3]
    'state NaN', 6, [1 NaN]
    'state -1', 6, [-1 1]
    'state 0.5', 6, [0.5 1]
  };
  for r = 1:rows(values)
    a = fb; a{values{r, 2}} = values{r, 3};
    add(['focbisect, ' values{r, 1}], @focbisect, 1, a, 'focbisect:value');
  end

  % gridbracket(x, grid) with up to two results.
  gb = {[0.5 1.5], [1 2 3]};
  add('gridbracket, one input', @gridbracket, 1, gb(1), 'gridbracket:nrhs');
  add('gridbracket, three inputs and three results', @gridbracket, 3, [gb {1}], 'gridbracket:nrhs');
  add('gridbracket, three results', @gridbracket, 3, gb, 'gridbracket:nlhs');
  every_class('gridbracket', @gridbracket, 1, gb, 1:2, 'gridbracket:class');
  add('gridbracket, x a matrix', @gridbracket, 1, {[0.5 1.5; 2.5 1], gb{2}}, 'gridbracket:size');
  add('gridbracket, grid a matrix', @gridbracket, 1, {gb{1}, [1 2; 3 4]}, 'gridbracket:size');
  add('gridbracket, grid a matrix, no queries', @gridbracket, 1, {zeros(1, 0), [1 2; 3 4]}, 'gridbracket:size');
  add('gridbracket, x 3-D', @gridbracket, 1, {ones(1, 1, 2), gb{2}}, 'gridbracket:size');
  add('gridbracket, grid 3-D', @gridbracket, 1, {gb{1}, ones(1, 2, 2)}, 'gridbracket:size');
  add('gridbracket, grid of one point', @gridbracket, 1, {gb{1}, 1}, 'gridbracket:size');
  add('gridbracket, empty grid', @gridbracket, 1, {gb{1}, []}, 'gridbracket:size');
  add('gridbracket, grid with columns but no rows', @gridbracket, 1, {gb{1}, zeros(0, 3)}, 'gridbracket:size');
  add('gridbracket, column x, grid of one point', @gridbracket, 1, {[0.5; 1.5], 1}, 'gridbracket:size');
end
