function test_focbisect()
  % The real focbisect MEX file in Octave: the worked economy, held flags in
  % every class, shapes, sizes from par, bad input, and the help text.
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
  [r, rr] = transcription(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits([c; resid], [r; rr], 'worked economy against the transcription');

  % Columns, and a mix of shapes, give the same row results.
  [cc, rc] = focbisect(lo', hi', false(3, 1), Cnext, grid', state', P, cash', par');
  expect_bits([cc; rc], [c; resid], 'column vectors');
  cm = focbisect(lo, hi', false(1, 3), Cnext, grid, state', P, cash', par);
  expect_bits(cm, c, 'mixed shapes');

  % No root in the bracket: all iterations run, c closes in on hi.
  [c1, r1] = focbisect(0.01, 0.2, false, Cnext, grid, 1, P, 0.2, par);
  assert(c1 <= 0.2 && c1 > 0.2 - 1e-12 && r1 > 1e-6, 'no root: c = %.17g, resid = %g', c1, r1);
  % lo = hi returns lo with its imbalance.
  [c1, r1] = focbisect(0.3, 0.3, false, Cnext, grid, 1, P, 1, par);
  assert(c1 == 0.3 && r1 > 1e-6, 'lo = hi');
  % One state with a closed-form root: the first midpoint meets the tolerance,
  % and assets beyond the grid use its last point, not an extrapolation.
  [c1, r1] = focbisect(0, 4, false, [1 2], [0 1], 1, 1, 10, [1 2 1 0 1]);
  expect_bits([c1 r1], [2 0], 'first midpoint beyond the grid');
  % Assets on the inner grid point 1: interval 1 with weight 0, so the NaN at
  % the third point is not touched.
  [c1, r1] = focbisect(2, 2, false, [1 2 NaN], [0 1 2], 1, 1, 3, [1 3 1 0 1]);
  expect_bits([c1 r1], [2 0], 'inner grid point');
  [c1, r1] = focbisect(NaN, 1, false, Cnext, grid, 1, P, 1, par);
  expect_bits([c1 r1], [NaN NaN], 'NaN bracket');
  % With a NaN table lo moves up at every step: from [-1, 0] the k-th midpoint
  % is -2^-k, so the result shows that exactly 100 steps ran.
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

  % Sizes from par, truncated: 5.9 uses five grid points of six.
  c6 = focbisect(lo, hi, false(1, 3), [Cnext [9; 9]], [grid 3], state, P, cash, [2.7 5.9 0.95 0.04 2 99]);
  expect_bits(c6, c, 'm = 5.9 truncated to 5');
  c6 = focbisect(lo, hi, false(1, 3), [Cnext [9; 9]], [grid 3], state, P, cash, [2 6 0.95 0.04 2]);
  assert(c6(3) ~= c(3), 'm = 6 uses the sixth point');

  [c0, r0] = focbisect(zeros(1, 0), [], false(0, 0), Cnext, grid, [], P, [], par);
  assert(isequal(size(c0), [1 0]) && isequal(size(r0), [1 0]), 'no agents: 1x0 results');
  c1 = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits(c1, c, 'one result');

  % Random economies against a transcription in Octave code.
  rand('seed', 11);
  for trial = 1:12
    ns = 1 + mod(trial, 3);
    m = 2 + mod(3 * trial, 9);
    g = sort(3 * rand(1, m));
    T = 0.2 + 3 * rand(ns, m);
    Q = rand(ns, ns);
    p = [ns + 0.5, m + 0.5, 0.8 + 0.2 * rand(), 0.1 * rand() - 0.05, 0.5 + 4 * rand()];
    n = 6;
    l = 0.5 * rand(1, n);
    h = l + 4 * rand(1, n);
    h(1) = l(1);
    x = 7 * rand(1, n) - 1;
    held = rand(1, n) < 0.2;
    s = 1 + floor(ns * rand(1, n)) + 0.5;
    [cr, rr] = focbisect(l, h, held, T, g, s, Q, x, p);
    [ct, rt] = transcription(l, h, held, T, g, s, Q, x, p);
    expect_bits([cr; rr], [ct; rt], sprintf('random economy %d', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash), 'focbisect:nrhs', ...
               'Nine input arguments required.');
  expect_error(@() nargout3(Cnext, grid, P, par), 'focbisect:nlhs', 'Too many output arguments.');
  expect_error(@() focbisect(single(lo), hi, false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:class', ...
               'lo (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext + 1i, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, sparse(grid), state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, int32(state), P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, 'abc', Cnext, grid, state, P, cash, par), 'focbisect:class', ...
               'held (argument 3) must be a real, full logical or numeric array; got a char array.');
  expect_error(@() focbisect(lo, hi, {0, 0, 0}, Cnext, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, [0 0 1i], Cnext, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(lo, hi, sparse([true false false]), Cnext, grid, state, P, cash, par), 'focbisect:class');
  expect_error(@() focbisect(zeros(0, 3), hi, false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:size', ...
               'lo (argument 1) has 3 columns but no rows; expected a row or column vector of agents.');
  expect_error(@() focbisect(lo, hi(1:2), false(1, 3), Cnext, grid, state, P, cash, par), 'focbisect:size', ...
               'hi (argument 2) has 2 elements; expected at least 3 (one per agent, as in lo).');
  expect_error(@() focbisect(lo, hi, false(1, 2), Cnext, grid, state, P, cash, par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, [], par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par(1:4)), 'focbisect:size', ...
               'par (argument 9) has 4 elements; expected at least 5 (ns, m, beta, r, sigma).');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [0.5 5 0.95 0.04 2]), ...
               'focbisect:value');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 1 0.95 0.04 2]), 'focbisect:value');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, [2 6 0.95 0.04 2]), 'focbisect:size', ...
               'Cnext (argument 4) has 10 elements; expected at least ns*m = 2*6.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid(1:4), state, P, cash, par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, state, P(1:3), cash, par), 'focbisect:size');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, [1 2 7], P, cash, par), 'focbisect:value', ...
               'state (argument 6) of agent 3 is 7; expected 1 .. 2.');
  expect_error(@() focbisect(lo, hi, false(1, 3), Cnext, grid, [1 NaN 1], P, cash, par), 'focbisect:value', ...
               'state (argument 6) of agent 2 is NaN; expected 1 .. 2.');
  c1 = focbisect(lo, hi, false(1, 3), Cnext, grid, state, P, cash, par);
  expect_bits(c1, c, 'a good call after the bad ones');

  text = evalc('help focbisect');
  assert(~isempty(strfind(text, '[c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par)')), ...
         'help focbisect shows the call form');
end

function nargout3(Cnext, grid, P, par)
  [a, b, c] = focbisect(0.01, 1, false, Cnext, grid, 1, P, 1, par);
end

function [c, resid] = transcription(lo, hi, held, Cn, grid, state, P, cash, par)
  ns = fix(par(1));
  m = fix(par(2));
  bR = par(3) * (par(4) + 1);
  sigma = par(5);
  n = numel(lo);
  c = zeros(1, n);
  resid = zeros(1, n);
  for i = 1:n
    if held(i) > 0
      c(i) = cash(i);
      resid(i) = -1;
      continue;
    end
    s = fix(state(i) - 1);
    a = lo(i);
    b = hi(i);
    done = 0;
    iteration = 1;
    while done == 0 && iteration <= 100
      x0 = 0.5 * (a + b);
      x = cash(i) - x0;
      l = 0;
      while l < m - 2 && grid(l + 2) < x
        l = l + 1;
      end
      w = 1 - (x - grid(l + 1)) / (grid(l + 2) - grid(l + 1));
      if 0 > w
        w = 0;
      elseif 1 < w
        w = 1;
      end
      rhs = 0;
      for j = 0:ns - 1
        cn = w * Cn(j + l * ns + 1) + (1 - w) * Cn(j + (l + 1) * ns + 1);
        rhs = rhs + (bR * cn ^ (-sigma)) * P(s + j * ns + 1);
      end
      u = x0 ^ (-sigma);
      if rhs > u
        b = x0;
      else
        a = x0;
      end
      if 1e-6 > abs(u - rhs)
        done = 1;
      end
      iteration = iteration + 1;
    end
    c(i) = x0;
    resid(i) = (1 - done) * abs(u - rhs);
  end
end
