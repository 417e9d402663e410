function test_battery()
  % Bad calls of every plug-in in one Octave session: the cases of each
  % plug-in's refusal file tests/<plugin>/refusals.tsv, which the stand-in
  % tests read too. Each call must end with the file's identifier, and its
  % message where the file gives one, and the session must go on; at the end
  % valid calls still give the right answers. The battery must run exactly
  % the file's cases for side both or octave.
  tests = fileparts(fileparts(mfilename('fullpath')));
  calls = bad_calls();
  for plugin = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'}
    p = plugin{1};
    file = fullfile(tests, p, 'refusals.tsv');
    rows = refusal_rows(file, 'octave');
    mine = calls(strcmp({calls.plugin}, p));
    run = unique({mine.name});
    unrun = setdiff({rows.name}, run);
    unlisted = setdiff(run, {rows.name});
    assert(isempty(unrun), '%s lists cases the battery does not run: %s', file, strjoin(unrun, '; '));
    assert(isempty(unlisted), 'the battery runs cases %s lacks: %s', file, strjoin(unlisted, '; '));
    for c = mine
      expect_refused(c, rows(strcmp({rows.name}, c.name)));
    end
    printf('battery: %d bad calls of %s (%d cases), each refused as %s says\n', numel(mine), p, numel(rows), file);
  end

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

function expect_refused(c, row)
  % Octave puts the MEX file's name in front of its message.
  try
    invoke(c.fn, c.nout, c.args);
  catch err
    assert(strcmp(err.identifier, row.id), '%s, %s: identifier "%s", expected "%s" (%s)', ...
           c.plugin, c.what, err.identifier, row.id, err.message);
    expected = [c.plugin ': ' row.message];
    assert(isempty(row.message) || strcmp(err.message, expected), '%s, %s: message\n  "%s", expected\n  "%s"', ...
           c.plugin, c.what, err.message, expected);
    return;
  end
  error('battery:noError', '%s, %s succeeded; expected %s', c.plugin, c.what, row.id);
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
  % The inputs of every case the battery runs, by the case names of the
  % refusal files; a case may be several calls (one per class, say).
  calls = struct('plugin', {}, 'name', {}, 'what', {}, 'fn', {}, 'nout', {}, 'args', {});
  not_double = {single(1), int32(1), uint8(1), 1 + 2i, sparse(1), true, 'a', {1}, struct('a', 1), @sin};
  function add(name, fn, nout, args, what)
    if nargin < 5
      what = name;
    end
    calls(end + 1) = struct('plugin', func2str(fn), 'name', name, 'what', what, 'fn', fn, 'nout', nout, 'args', {args});
  end
  function every_class(name, fn, nout, args, slots, values)
    % Each listed slot replaced by each of the values.
    for s = slots
      for v = 1:numel(values)
        a = args;
        a{s} = values{v};
        add(name, fn, nout, a, sprintf('%s: argument %d as %s', name, s, class(values{v})));
      end
    end
  end
  function a = with(args, slot, value)
    a = args;
    a{slot} = value;
  end

  % ringpath(Y, R, beta, sigma) with at most three results.
  rp = {[1; 2; 3], 1.05, 0.9, 2};
  add('three inputs', @ringpath, 3, rp(1:3));
  add('five inputs', @ringpath, 3, [rp {1}]);
  add('three inputs and two results', @ringpath, 2, rp(1:3));
  add('three inputs and one result', @ringpath, 1, rp(1:3));
  add('no inputs', @ringpath, 0, {});
  add('no inputs and three results', @ringpath, 3, {});
  add('four results', @ringpath, 4, rp);
  add('single Y', @ringpath, 3, with(rp, 1, single([1; 2; 3])));
  add('complex Y', @ringpath, 3, with(rp, 1, complex([1; 2; 3], 0)));
  add('sparse Y', @ringpath, 3, with(rp, 1, sparse([1; 2; 3])));
  add('int32 R', @ringpath, 3, with(rp, 2, int32(1)));
  add('logical beta', @ringpath, 3, with(rp, 3, true));
  add('char sigma', @ringpath, 3, with(rp, 4, '2'));
  add('cell R', @ringpath, 3, with(rp, 2, {1}));
  add('complex sigma', @ringpath, 3, with(rp, 4, complex(2, 0)));
  every_class('every argument in every other class', @ringpath, 3, rp, 1:4, not_double);
  add('empty R', @ringpath, 3, with(rp, 2, []));
  add('empty beta', @ringpath, 3, with(rp, 3, zeros(1, 0)));
  add('empty sigma', @ringpath, 3, with(rp, 4, zeros(0, 3)));
  add('Y with columns but no rows', @ringpath, 3, with(rp, 1, zeros(0, 4)));
  add('Y with one column but no rows', @ringpath, 3, with(rp, 1, zeros(0, 1)));

  % ringsmooth(Y, R) with up to three results.
  rs = {[0; 0; 4; 0], 1.05};
  add('one input', @ringsmooth, 1, rs(1));
  add('no inputs', @ringsmooth, 0, {});
  add('three inputs and four results', @ringsmooth, 4, [rs {1}]);
  add('four results', @ringsmooth, 4, rs);
  add('single Y', @ringsmooth, 1, with(rs, 1, single([1; 2])));
  add('int32 R', @ringsmooth, 1, with(rs, 2, int32(2)));
  add('complex Y', @ringsmooth, 1, with(rs, 1, complex(rs{1}, 0)));
  add('complex R', @ringsmooth, 1, with(rs, 2, complex(1.05, 0)));
  add('sparse Y', @ringsmooth, 1, with(rs, 1, sparse(rs{1})));
  add('logical R', @ringsmooth, 1, with(rs, 2, true));
  add('char Y', @ringsmooth, 1, with(rs, 1, 'abcd'));
  add('cell R', @ringsmooth, 1, with(rs, 2, {1}));
  every_class('every argument in every other class', @ringsmooth, 1, rs, 1:2, not_double);
  add('empty R', @ringsmooth, 1, with(rs, 2, []));
  add('Y with columns but no rows', @ringsmooth, 3, with(rs, 1, zeros(0, 3)));
  add('Y with one column and no rows', @ringsmooth, 1, with(rs, 1, zeros(0, 1)));
  add('R = 1', @ringsmooth, 1, with(rs, 2, 1));
  add('R below 1', @ringsmooth, 3, with(rs, 2, 0.95));
  add('R = 0', @ringsmooth, 1, with(rs, 2, 0));
  add('negative R', @ringsmooth, 1, with(rs, 2, -1.05));
  add('NaN R', @ringsmooth, 1, with(rs, 2, NaN));
  add('infinite R', @ringsmooth, 1, with(rs, 2, Inf));
  add('infinite R, as the user types it', @ringsmooth, 1, with(rs, 2, Inf));
  add('negative R shown with every digit it needs', @ringsmooth, 1, with(rs, 2, -1.0000000000000002));
  add('R = 1 with no profiles', @ringsmooth, 1, {zeros(4, 0), 1});

  % focbisect(lo, hi, held, Cnext, grid, state, P, cash, par) with up to two
  % results, about the worked economy with three agents: cash 1 in state 1,
  % cash 1 in state 2, cash 5 in state 2.
  [Cn, grid, P, par] = economy();
  fb = {[0.01 0.01 0.01], [1 1 5], [false false false], Cn, grid, [1 2 2], P, [1 1 5], par};
  add('eight inputs', @focbisect, 2, fb(1:8));
  add('ten inputs', @focbisect, 1, [fb {1}]);
  add('ten inputs and three results', @focbisect, 3, [fb {1}]);
  add('three results', @focbisect, 3, fb);
  add('single lo', @focbisect, 2, with(fb, 1, single(fb{1})));
  add('int32 hi', @focbisect, 2, with(fb, 2, int32(fb{2})));
  add('complex Cnext', @focbisect, 2, with(fb, 4, complex(zeros(2, 5), 0)));
  add('sparse grid', @focbisect, 2, with(fb, 5, sparse(grid)));
  add('logical state', @focbisect, 2, with(fb, 6, true(1, 3)));
  add('char P', @focbisect, 2, with(fb, 7, 'abcd'));
  add('cell cash', @focbisect, 2, with(fb, 8, cell(1, 3)));
  add('uint8 par', @focbisect, 2, with(fb, 9, uint8([2 5 1 0 2])));
  add('char held', @focbisect, 2, with(fb, 3, 'abc'));
  add('cell held', @focbisect, 2, with(fb, 3, cell(1, 3)));
  add('complex double held', @focbisect, 2, with(fb, 3, complex(zeros(1, 3), 0)));
  add('sparse held', @focbisect, 2, with(fb, 3, sparse([1 0 0])));
  every_class('every double argument in every other class', @focbisect, 2, fb, [1 2 4:9], not_double);
  every_class('held in every refused class', @focbisect, 2, fb, 3, {1 + 2i, sparse(true), 'ab', {1, 2}, struct('a', {1, 2}), @sin});
  add('lo a 3-by-2 matrix', @focbisect, 2, with(fb, 1, zeros(3, 2)));
  add('lo 2-by-2 (once counted as 2 agents)', @focbisect, 2, with(fb, 1, zeros(2, 2)));
  add('lo 1-by-3-by-2', @focbisect, 2, with(fb, 1, zeros(1, 3, 2)));
  add('lo with columns but no rows: N = 0', @focbisect, 2, with(fb, 1, zeros(0, 3)));
  add('short hi', @focbisect, 2, with(fb, 2, [1 1]));
  add('hi 2-by-1-by-2', @focbisect, 2, with(fb, 2, ones(2, 1, 2)));
  add('short held', @focbisect, 2, with(fb, 3, false));
  add('held as a matrix', @focbisect, 2, with(fb, 3, false(3, 3)));
  add('short state', @focbisect, 2, with(fb, 6, 1));
  add('state a 2-by-2 matrix', @focbisect, 2, with(fb, 6, [1 2; 1 2]));
  add('short cash', @focbisect, 2, with(fb, 8, 1));
  add('cash longer than lo', @focbisect, 2, with(fb, 8, [1 1 5 5]));
  add('empty cash', @focbisect, 2, with(fb, 8, []));
  add('one agent, three his', @focbisect, 2, with(fb, 1, 0.01));
  pars = {
    'par of four', [2 5 0.95 0.04]
    'ns below 1', [0.9 5 0.95 0.04 2]
    'ns = 0', [0 5 0.95 0.04 2]
    'ns = -3', [-3 5 0.95 0.04 2]
    'ns NaN', [NaN 5 0.95 0.04 2]
    'ns = 1e12', [1e12 5 0.95 0.04 2]
    'ns beyond the limit', [2147483647 5 0.95 0.04 2]
    'par misordered: beta where ns goes', [0.95 2 5 0.04 2]
    'm below 2', [2 1.9 0.95 0.04 2]
    'm negative', [2 -5 0.95 0.04 2]
    'm = 1', [2 1 0.95 0.04 2]
    'm Inf', [2 Inf 0.95 0.04 2]
    'm = 4 with a 5-point grid', [2 4 0.95 0.04 2]
  };
  for r = 1:rows(pars)
    add(pars{r, 1}, @focbisect, 2, with(fb, 9, pars{r, 2}));
  end
  add('table wider than m', @focbisect, 2, with(fb, 4, zeros(2, 6)));
  add('table narrower than m', @focbisect, 2, with(fb, 4, Cn(:, 1:4)));
  add('table m-by-ns (transposed)', @focbisect, 2, with(fb, 4, Cn'));
  add('table a vector of 11', @focbisect, 2, with(fb, 4, ones(1, 11)));
  add('table 2-by-5-by-1-by-2', @focbisect, 2, with(fb, 4, zeros(2, 5, 1, 2)));
  add('grid shorter than m', @focbisect, 2, with(fb, 5, grid(1:4)));
  add('grid longer than m', @focbisect, 2, with(fb, 5, [grid 3]'));
  add('P of three elements', @focbisect, 2, with(fb, 7, [0.9 0.2 0.1]));
  add('P one row', @focbisect, 2, with(fb, 7, P(1, :)));
  add('P a vector of ns*ns', @focbisect, 2, with(fb, 7, P(:)'));
  add('P 3-by-3', @focbisect, 2, with(fb, 7, zeros(3)));
  states = {
    'state above ns', [1 2 7]
    'state 3 with two states', [3 1 1]
    'state below 1', [1 0.5 1]
    'state 0', [0 1 1]
    'state -1', [-1 1 1]
    'state NaN', [1 NaN 1]
    'state -Inf', [-Inf 1 1]
  };
  for r = 1:rows(states)
    add(states{r, 1}, @focbisect, 2, with(fb, 6, states{r, 2}));
  end

  % gridbracket(x, grid) with up to two results.
  add('one input', @gridbracket, 1, {1});
  add('three inputs and three results', @gridbracket, 3, {1, [1 2], 1});
  add('three results', @gridbracket, 3, {1, [1 2]});
  add('single x', @gridbracket, 1, {single(1), [1 2]});
  add('int32 grid', @gridbracket, 1, {1, int32([1 2])});
  add('complex x', @gridbracket, 1, {complex(1, 0), [1 2]});
  add('sparse grid', @gridbracket, 1, {1, sparse([1 2])});
  add('logical x', @gridbracket, 1, {true, [1 2]});
  add('char grid', @gridbracket, 1, {1, 'ab'});
  add('cell x', @gridbracket, 1, {{1}, [1 2]});
  add('int8 matrix x', @gridbracket, 1, {int8(zeros(2)), [1 2]});
  every_class('every argument in every other class', @gridbracket, 1, {[0.5 1.5], [1 2 3]}, 1:2, not_double);
  add('matrix x', @gridbracket, 1, {zeros(2, 3), [1 2]});
  add('matrix grid', @gridbracket, 1, {1, zeros(3, 2)});
  add('matrix grid, no queries', @gridbracket, 1, {zeros(1, 0), zeros(2, 2)});
  add('3-D x', @gridbracket, 1, {zeros(1, 1, 3), [1 2]});
  add('3-D grid', @gridbracket, 1, {1, zeros(2, 1, 2)});
  add('grid of one point', @gridbracket, 1, {1, 1});
  add('column x, grid of one point', @gridbracket, 1, {[0.5; 1.5], 1});
  add('empty grid', @gridbracket, 1, {[1; 2], []});
  add('grid with columns but no rows', @gridbracket, 1, {1, zeros(0, 3)});
end
