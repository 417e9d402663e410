function test_focbisect()
  % The real focbisect MEX file in Octave: the worked economy, held flags in
  % every class, shapes, sizes from par, bad input, the facts the help text
  % states, and random economies against the reference implementation
  % focbisect_ref (tests/focbisect/reference.hpp built as a MEX file).
  assert(exist('focbisect_ref') == 3, ['focbisect_ref is not on the path: build the reference MEX files ' ...
         '(the focbisect_ref_mex target writes <build>/ref-mex) and add that folder to the path.']);
  grid = 0:0.5:2;
  Cnext = [0.5 + 0.4 * grid; 0.7 + 0.4 * grid];
  P = [0.9 0.1; 0.2 0.8];
  par = [2 5 0.95 0.04 2];
  lo = [0.01 0.01 0.01];
  hi = [1 1 5];
  cash = [1 1 5];
  state = [1 2 2];

  [c, resid] = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  assert(max(abs(c - [0.656 0.749 1.46])) < 5e-3, 'worked economy: c = %s', mat2str(c, 6));
  expect_bits(resid, [0 0 0], 'worked economy: converged');
  [r, rr] = focbisect_ref(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits([c; resid], [r; rr], 'worked economy against the reference');

  % r is the net rate: the gross factor given as r (1.03) is asked about, and computed as given.
  lastwarn('');
  text = evalc('[cg, rg] = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 5 0.95 1.03 2]);');
  [msg, id] = lastwarn();
  assert(strcmp(id, 'focbisect:grossRate') && ~isempty(strfind(msg, ['par(4) = 1.03 is read as the net interest ' ...
         'rate r, so the gross factor 1 + r is 2.03. Was the gross factor given? Then pass par(4) = 0.03 instead.'])), ...
         'gross factor as r: %s "%s"', id, msg);
  assert(numel(strfind(text, 'Was the gross factor given?')) == 1, 'one notice: "%s"', text);
  [rcg, rrg] = focbisect_ref(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 5 0.95 1.03 2]);
  expect_bits([cg; rg], [rcg; rrg], 'gross factor as r: the results of the r given');
  lastwarn('');
  evalc('focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);');
  assert(isempty(lastwarn()), 'no notice for r = 0.04');

  % Columns, a mix of shapes, and the table as a vector give the same row results.
  [cc, rc] = focbisect(lo', hi', false(3, 1), Cnext, grid', state', P, cash', par');
  expect_bits([cc; rc], [c; resid], 'column vectors');
  cm = focbisect(lo, hi', false(1, 3), Cnext(:), grid, state', P, cash', par);
  expect_bits(cm, c, 'mixed shapes, Cnext(:)');

  % No root in the bracket: all iterations run, c closes in on hi.
  [c1, r1] = focbisect(0.01, 0.2, false, Cnext, grid, 1, P, 0.2, par);
  assert(c1 <= 0.2 && c1 > 0.2 - 1e-12 && r1 > 1e-6, 'no root: c = %.17g, resid = %g', c1, r1);
  % lo = hi returns lo with its imbalance.
  [c1, r1] = focbisect(0.3, 0.3, false, Cnext, grid, 1, P, 1, par);
  assert(c1 == 0.3 && r1 > 1e-6, 'lo = hi');
  % One state with a closed-form root (sigma = 1, beta*(1+r) = 1: c = c'(cash - c)):
  % the first midpoint meets the tolerance, and assets beyond the grid use
  % its last point. gridbracket would extrapolate there instead (w = -7).
  [c1, r1] = focbisect(0, 4, false, [1 2], [0 1], 1, 1, 10, [1 2 1 0 1]);
  expect_bits([c1 r1], [2 0], 'first midpoint beyond the grid: clamped, not extrapolated');
  [~, w] = gridbracket(10 - 2, [0 1]);
  assert(w == -7, 'gridbracket extrapolates where focbisect clamps');
  [c1, r1] = focbisect(0, 2, false, [1 2], [5 6], 1, 1, 1, [1 2 1 0 1]);
  expect_bits([c1 r1], [1 0], 'below the grid: its first point');
  % Assets on the inner grid point 1: interval 1 with weight 0, so the NaN at
  % the third point is not touched.
  [c1, r1] = focbisect(2, 2, false, [1 2 NaN], [0 1 2], 1, 1, 3, [1 3 1 0 1]);
  expect_bits([c1 r1], [2 0], 'inner grid point');
  [c1, r1] = focbisect(NaN, 1, false, Cnext, grid, 1, P, 1, par);
  expect_bits([c1 r1], [NaN NaN], 'NaN bracket');
  % With a NaN table lo moves up at every step: from [-1, 0] the k-th midpoint
  % is -2^-k, so the result shows that exactly 100 steps ran, and no more.
  [c1, r1] = focbisect(-1, 0, false, [NaN NaN], [0 1], 1, 1, 1, [1 2 1 0 1]);
  expect_bits([c1 r1], [-2^-100 NaN], '100 steps');

  % Held agents in every flag class: cash consumed, resid -1, lo/hi/state unread.
  flags = {logical([1 0]), int8([1 -1]), uint8([200 0]), int16([3 0]), uint16([256 0]), ...
           int32([7 -7]), uint32([1 0]), int64([2 -2]), uint64([9 0]), single([0.5 -0.5]), [1 NaN]};
  for k = 1:numel(flags)
    f = flags{k};
    [ch, rh] = focbisect([NaN 0.01], [NaN 1], f, Cnext, grid, [0 1], P, [0.7 1], par);
    what = sprintf('held flag of class %s', class(f));
    expect_bits(ch, [0.7 c(1)], what);
    expect_bits(rh, [-1 0], what);
  end

  % Counts in par are truncated: [2.7 5.9 ...] is [2 5 ...]; more elements are ignored.
  c6 = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2.7 5.9 0.95 0.04 2 99]);
  expect_bits(c6, c, 'ns = 2.7, m = 5.9 truncated');
  % r is the net rate: only beta*(1+r) enters, so (0.95, 0.04) is (0.95*1.04, 0).
  cr = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 5 0.95 * 1.04 0 2]);
  expect_bits(cr, c, 'net r: the factor is beta*(1+r)');

  [c0, r0] = focbisect(zeros(1, 0), [], false(0, 0), Cnext, grid, [], P, [], par);
  assert(isequal(size(c0), [1 0]) && isequal(size(r0), [1 0]), 'no agents: 1x0 results');
  c1 = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits(c1, c, 'one result');

  % The help's units example: the tolerance is absolute, so 1000 times the
  % income stops after 3 steps at 628.75 where the problem in thousands gives
  % 597.5 (5% off).
  [ck, rk] = focbisect(10, 1000, false, [500 900; 700 1100], [0 2000], 1, P, 1000, [2 2 .95 .04 2]);
  expect_bits([ck rk], [628.75 0], 'income times 1000: the third midpoint of [10, 1000]');
  [cu, ru] = focbisect(0.01, 1, false, [.5 .9; .7 1.1], [0 2], 1, P, 1, [2 2 .95 .04 2]);
  assert(abs(1000 * cu - 597.5) < 0.05 && ru == 0, 'in thousands: c = %.6g', cu);
  assert(abs(ck / (1000 * cu) - 1.05) < 0.005, 'the scaled problem is 5%% off');

  % Random economies against the reference: ordered grids of 2 to 500 points
  % (around 16/17 too), unordered ones and one with a NaN point; 1 to 10
  % states; held agents, NaN cash, lo = hi and brackets without a root.
  rand('seed', 11);
  ms = [2 3 5 16 17 18 40 100 500];
  for trial = 1:36
    ns = 1 + mod(trial, 10);
    m = ms(1 + mod(trial, numel(ms)));
    g = sort(20 * rand(1, m));
    switch mod(trial, 4)
      case 1
        g([1 end]) = g([end 1]);  % unordered
      case 2
        if m > 2, g(2) = g(1); end  % a tie
      case 3
        if m > 2, g(ceil(m / 2)) = NaN; end
    end
    T = 0.2 + 3 * rand(ns, m);
    Q = rand(ns, ns);
    p = [ns + 0.5, m + 0.5, 0.8 + 0.2 * rand(), 0.1 * rand() - 0.05, 0.5 + 4 * rand()];
    n = 50;
    l = 0.5 * rand(1, n);
    h = l + 15 * rand(1, n);
    h(1) = l(1);
    h(2) = l(2) / 2;
    x = 25 * rand(1, n) - 1;
    x(3) = NaN;
    held = rand(1, n) < 0.2;
    s = 1 + floor(ns * rand(1, n)) + 0.5;
    [cr, rr] = focbisect(l, h, held, T, g, s, Q, x, p);
    [ct, rt] = focbisect_ref(l, h, held, T, g, s, Q, x, p);
    expect_bits([cr; rr], [ct; rt], sprintf('random economy %d (ns %d, m %d)', trial, ns, m));
    % Held flags in another class give the same agents.
    cd = focbisect(l, h, double(held), T, g, s, Q, x, p);
    expect_bits(cd, cr, sprintf('random economy %d, held as doubles', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash), 'focbisect:nrhs', ...
               'Nine input arguments required.');
  expect_error(@() nargout3(Cnext, grid, P, par), 'focbisect:nlhs', 'Too many output arguments.');
  expect_error(@() focbisect(single(lo), hi, false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:class', ...
               'lo (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext + 1i, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, sparse(grid), state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, int32(state), P, cash, par), 'focbisect:class', ...
               'state (argument 6) must be a real, full double array; got an int32 array.');
  expect_error(@() focbisect(lo, hi, 'abc', Cnext, grid, state, P, cash, par), 'focbisect:class', ...
               'held (argument 3) must be a real, full logical or numeric array; got a char array.');
  expect_error(@() focbisect(lo, hi, {0, 0, 0}, Cnext, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, [0 0 1i], Cnext, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, sparse([true false false]), Cnext, grid, state, P, cash, par), 'focbisect:class');
  % Shapes: per-agent vectors of exactly N, sizes as par says.
  expect_error(@() focbisect([lo; lo], hi, false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:size', ...
               'lo (argument 1) is 2-by-3; expected a vector with one element per agent.');
  expect_error(@() focbisect(lo, hi(1:2), false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:size', ...
               'hi (argument 2) is 1-by-2; expected a vector of N = 3 elements, one per agent as in lo.');
  expect_error(@() focbisect(lo, hi, false(1, 2), Cnext, grid, state, P, cash, par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, [cash 1], par), 'focbisect:size', ...
               'cash (argument 8) is 1-by-4; expected a vector of N = 3 elements, one per agent as in lo.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, [], par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par(1:4)), 'focbisect:size', ...
               'par (argument 9) has 4 elements; expected at least 5: [ns m beta r sigma].');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [0.95 2 5 0.04 2]), ...
               'focbisect:value', ['The number of income states ns = par(1) is 0.95; expected 1 .. 2147483646 ' ...
               'after truncation toward zero (par is [ns m beta r sigma]).']);
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 1 0.95 0.04 2]), 'focbisect:value');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 4 0.95 0.04 2]), 'focbisect:size', ...
               'Cnext (argument 4) is 2-by-5; expected ns-by-m = 2-by-4 from par, or a vector of ns*m elements.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext', grid, state, P, cash, par), 'focbisect:size', ...
               ['Cnext (argument 4) is 5-by-2; expected ns-by-m = 2-by-5: rows are income states and columns ' ...
                'grid points (pass Cnext.'').']);
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid(1:4), state, P, cash, par), 'focbisect:size', ...
               'grid (argument 5) is 1-by-4; expected a vector of m = par(2) = 5 elements.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P(1:3), cash, par), 'focbisect:size', ...
               'P (argument 7) is 1-by-3; expected ns-by-ns = 2-by-2 from par(1).');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, [1 2 7], P, cash, par), 'focbisect:value', ...
               'state (argument 6) of agent 3 is 7; expected 1 .. 2.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, [1 NaN 1], P, cash, par), 'focbisect:value', ...
               'state (argument 6) of agent 2 is NaN; expected 1 .. 2.');
  c1 = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits(c1, c, 'a good call after the bad ones');

  % The help text holds the facts checked above.
  text = evalc('help focbisect');
  for fact = {'[c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par)', 'ABSOLUTE', ...
              'returns 628.75 with resid 0 after 3 steps', 'that is 597.5: 5% off', 'mean', 'is about 1', ...
              'NET interest rate', 'beta*(1+r)', 'CLAMPED', 'extrapolates', 'at most 100 steps run', ...
              'O(N * 100 *', '2147483646', 'rows are states', 'focbisect:interrupted'}
    assert(~isempty(strfind(text, fact{1})), 'help focbisect lacks "%s"', fact{1});
  end
end

function nargout3(Cnext, grid, P, par)
  [a, b, c] = focbisect(0.01, 1, false, Cnext, grid, 1, P, 1, par);
end
