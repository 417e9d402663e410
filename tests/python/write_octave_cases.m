function write_octave_cases(out)
  % Calls the four MEX files on a shared set of cases and writes inputs and
  % results to the text file `out`, every double as the 16 hex digits of its
  % bits, for test_octave_cases.py to call ringtools on the same inputs and
  % compare the bits. A case is
  %   case <name> <function>
  %   <array> <rows> <cols> <hex> ...     (column-major), one line per array
  %   end
  % Inputs come first in call order, then the results; `notices` counts the
  % warnings the call gave.
  fid = fopen(out, 'w');
  assert(fid >= 0, 'cannot write %s', out);
  cleanup = onCleanup(@() fclose(fid));
  rand('seed', 16);
  randn('seed', 16);

  % ringpath: the worked profiles, G = R, NaN and zero columns, random rings of several lengths.
  put_ringpath(fid, 'six_periods', [0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  put_ringpath(fid, 'twelve_periods', [2; 0; 0; 0; 0; 0; 0; 0; 0; 0; 0; 4], 1.05, 0.9, 2);
  put_ringpath(fid, 'even_spending', [1; 2; 3; 4], 1, 1, 1);
  put_ringpath(fid, 'one_period', 3.5, 1.05, 0.9, 2);
  put_ringpath(fid, 'no_start', [[1; NaN; 1], [0; 5; 0], [NaN; 2; 2]], 1.05, 0.9, 2);
  for n = [2 7 10 31 64]
    Y = 3 * rand(n, 12);
    Y(Y < 1) = 0;
    put_ringpath(fid, sprintf('random_%d', n), Y, 1 + 0.1 * rand(), 0.85 + 0.15 * rand(), 0.5 + 3 * rand());
  end
  y = 1 + 0.8 * sin(2 * pi * (0:749)' / 750);
  put_ringpath(fid, 'long_ring', y, 1.05, 0.9, 2);

  % ringsmooth: the worked profiles, no positive income, random rings, a ring past the 1000-term cap.
  put_ringsmooth(fid, 'two_profiles', [0 3; 0 0; 4 0; 0 1], 1.05);
  put_ringsmooth(fid, 'no_positive_value', -ones(5, 2), 1.05);
  for n = [1 9 100 250]
    put_ringsmooth(fid, sprintf('random_%d', n), randn(n, 6) + 0.5, 1 + 0.2 * rand());
  end
  put_ringsmooth(fid, 'past_the_cap', 1 + rand(1100, 2), 1.01);

  % gridbracket: ordered and unordered grids, queries outside, on grid points, infinite and NaN.
  grid = [0 0.25 1 3];
  put_gridbracket(fid, 'grid_points', grid, grid);
  put_gridbracket(fid, 'edges', [-Inf 1 2 Inf NaN -5 10], [1 2 3]);
  put_gridbracket(fid, 'random_ordered', 12 * rand(1, 500) - 1, cumsum(rand(1, 40)));
  put_gridbracket(fid, 'unordered', 4 * rand(1, 200), [0 2 1 3 NaN 4]);
  put_gridbracket(fid, 'zero_width', [0.5 1 1.5], [0 1 1 2]);

  % focbisect: the worked agents, held agents, and a population over five states.
  if exist('focbisect') == 3
    g = 0:0.5:2;
    Cnext = [0.5 + 0.4 * g; 0.7 + 0.4 * g];
    P = [0.9 0.1; 0.2 0.8];
    par = [2 5 0.95 0.04 2];
    put_focbisect(fid, 'three_agents', [0.01 0.01 0.01], [1 1 5], false(1, 3), Cnext, g, [1 2 2], P, [1 1 5], par);
    put_focbisect(fid, 'held_agents', [0.01 0.01 0.01], [1 1 1], [true false true], Cnext, g, [1 2 1], P, ...
                  [1 1 5], par);
    ns = 5;
    m = 30;
    g = linspace(0, 20, m) .^ 1.2;
    Cnext = 0.3 + (0.2 + 0.1 * (1:ns)') * sqrt(g);
    P = rand(ns, ns);
    P = P ./ sum(P, 2);
    N = 2000;
    cash = 0.2 + 25 * rand(1, N);
    held = rand(1, N) < 0.1;
    put_focbisect(fid, 'population', 1e-3 * ones(1, N), cash, held, Cnext, g, 1 + floor(ns * rand(1, N)), P, ...
                  cash, [ns m 0.96 0.03 1.5]);
  end
end

function put_ringpath(fid, name, Y, R, beta, sigma)
  lastwarn('');
  text = evalc('[A, C, k] = ringpath(Y, R, beta, sigma);');
  put_case(fid, name, 'ringpath', {'Y', Y, 'R', R, 'beta', beta, 'sigma', sigma, ...
                                   'A', A, 'C', C, 'k', k, 'notices', numel(strfind(text, 'k = T!!!'))});
end

function put_ringsmooth(fid, name, Y, R)
  [A, k, v] = ringsmooth(Y, R);
  put_case(fid, name, 'ringsmooth', {'Y', Y, 'R', R, 'A', A, 'k', k, 'v', v});
end

function put_gridbracket(fid, name, x, grid)
  [idx, w] = gridbracket(x, grid);
  put_case(fid, name, 'gridbracket', {'x', x, 'grid', grid, 'idx', idx, 'w', w});
end

function put_focbisect(fid, name, lo, hi, held, Cnext, grid, state, P, cash, par)
  [c, resid] = focbisect(lo, hi, held, Cnext, grid, state, P, cash, par);
  put_case(fid, name, 'focbisect', {'lo', lo, 'hi', hi, 'held', double(held), 'Cnext', Cnext, 'grid', grid, ...
                                    'state', state, 'P', P, 'cash', cash, 'par', par, 'c', c, 'resid', resid});
end

function put_case(fid, name, fn, arrays)
  fprintf(fid, 'case %s %s\n', name, fn);
  for i = 1:2:numel(arrays)
    x = double(arrays{i + 1});
    fprintf(fid, '%s %d %d', arrays{i}, rows(x), columns(x));
    fprintf(fid, ' %s', cellstr(num2hex(x(:)))'{:});
    fprintf(fid, '\n');
  end
  fprintf(fid, 'end\n');
end
