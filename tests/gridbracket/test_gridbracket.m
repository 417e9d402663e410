function test_gridbracket()
  % The real gridbracket MEX file in Octave: the documented table, vectors
  % either way round, extrapolation, NaN, the facts its help states, bad
  % input, and agreement to the bit with the reference MEX file
  % gridbracket_ref on random grids and queries.
  assert(exist('gridbracket_ref') == 3, ...
         ['gridbracket_ref (the reference implementation as a MEX file) is not on the path: ' ...
          'build the target gridbracket_ref_mex and add <build>/ref-mex to the path']);
  grid = [1 2 3];
  x = [0.5 1 1.5 2 2.5 3 3.5];
  [idx, w] = gridbracket(x, grid);
  expect_bits(idx, [1 1 1 2 2 2 2], 'idx of the table');
  expect_bits(w, [1.5 1 0.5 1 0.5 0 -0.5], 'w of the table');

  [idx, w] = gridbracket([-Inf Inf NaN], grid);
  expect_bits(idx, [1 2 2], 'idx at infinities and NaN');
  expect_bits(w, [Inf -Inf NaN], 'w at infinities and NaN');

  % A row and a column are the same call; results are rows.
  for shapes = {{[0.5 2.5 3], [1 2 3]}, {[0.5; 2.5; 3], [1 2 3]}, {[0.5 2.5 3], [1; 2; 3]}, {[0.5; 2.5; 3], [1; 2; 3]}}
    [idx, w] = gridbracket(shapes{1}{:});
    expect_bits([idx; w], [1 2 2; 1.5 0.5 0], sprintf('x %s, grid %s', mat2str(size(shapes{1}{1})), mat2str(size(shapes{1}{2}))));
  end
  for empty = {zeros(1, 0), zeros(0, 0), zeros(0, 4), zeros(4, 0)}
    [idx, w] = gridbracket(empty{1}, zeros(0, 0));   % no queries: the grid is not read
    assert(isequal(size(idx), [1 0]) && isequal(size(w), [1 0]), 'no queries: 1x0 results');
  end

  [idx, w] = gridbracket(2.5, [1 3 2 4]);
  expect_bits([idx w], [1 0.25], 'unsorted grid');
  [idx, w] = gridbracket(1.5, [1 NaN 3]);
  expect_bits([idx w], [2 NaN], 'NaN grid point');
  [idx, w] = gridbracket([0.5 1], [1 1 2]);
  expect_bits([idx; w], [1 2; Inf 1], 'zero-width interval');
  idx = gridbracket(1.5, grid);
  expect_bits(idx, 1, 'one result');

  % What the help states: idx in 1 .. m-1; w = 1 at the left point and 0 at the
  % right one; outside the grid w > 1 below and w < 0 above (not clamped);
  % clamping w to [0, 1] holds the end values, as focbisect does.
  rand('seed', 3);
  g = sort(10 * rand(1, 30));
  q = 14 * rand(1, 500) - 2;
  [idx, w] = gridbracket(q, g);
  assert(all(idx >= 1 & idx <= 29 & idx == round(idx)), 'idx outside 1 .. m-1');
  assert(all(w(q < g(1)) > 1) && all(w(q > g(end)) < 0), 'weights outside the grid are not extrapolated');
  inside = q >= g(1) & q <= g(end);
  assert(all(w(inside) >= 0 & w(inside) <= 1), 'weights inside the grid outside [0, 1]');
  [idx, w] = gridbracket(g, g);
  expect_bits(idx, [1:29 29], 'grid points: idx');
  expect_bits(w, [ones(1, 29) 0], 'grid points: w (1 at the left point, 0 at the last)');
  f = 2 * g + 1;
  [idx, w] = gridbracket([g(1) - 5, g(end) + 5], g);
  wc = min(max(w, 0), 1);
  assert(isequal(wc .* f(idx) + (1 - wc) .* f(idx + 1), [f(1) f(end)]), 'clamped weights do not hold the end values');

  % Random grids (increasing, with ties, unordered, with NaN; about 16, 100
  % and 1000 points) and queries (random, sorted, with NaN and Inf, as rows
  % and as columns) against the reference implementation.
  rand('seed', 7);
  sizes = [2 16 17 100 1000];
  for trial = 1:60
    m = sizes(mod(trial, 5) + 1);
    g = 10 * rand(1, m) - 2;
    switch mod(trial, 4)
      case 0
        g = sort(g);
      case 1
        g = sort(round(g));          % zero-width intervals
      case 2
        % unordered
      case 3
        g = sort(g); g(1 + mod(trial, m)) = NaN;
    end
    q = 12 * rand(1, 300) - 3;
    q(1:2) = g(1:2);
    if mod(trial, 3) == 0, q = sort(q); end
    if mod(trial, 5) == 0, q([7 100]) = [NaN Inf]; end
    if mod(trial, 2), q = q'; end
    [idx, w] = gridbracket(q, g);
    [ridx, rw] = gridbracket_ref(q, g);
    expect_bits(idx, ridx, sprintf('idx, trial %d', trial));
    expect_bits(w, rw, sprintf('w, trial %d', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() gridbracket(1), 'gridbracket:nrhs', 'Two input arguments required.');
  expect_error(@() nargout3(), 'gridbracket:nrhs', 'Two input arguments required.');
  expect_error(@() nargout3ok(), 'gridbracket:nlhs', 'Too many output arguments.');
  expect_error(@() gridbracket(single(1), grid), 'gridbracket:class', ...
               'x (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() gridbracket(1, int32(grid)), 'gridbracket:class', ...
               'grid (argument 2) must be a real, full double array; got an int32 array.');
  expect_error(@() gridbracket(1 + 2i, grid), 'gridbracket:class');
  expect_error(@() gridbracket(1, sparse(grid)), 'gridbracket:class');
  expect_error(@() gridbracket(true, grid), 'gridbracket:class');
  expect_error(@() gridbracket({1}, grid), 'gridbracket:class');
  expect_error(@() gridbracket(1, 'ab'), 'gridbracket:class');
  expect_error(@() gridbracket([1.5 9; 2.5 9], grid), 'gridbracket:size', ...
               'x (argument 1) must be a vector (1-by-N or N-by-1); it is 2-by-2.');
  expect_error(@() gridbracket(1, [1 2; 3 4; 5 6]), 'gridbracket:size', ...
               'grid (argument 2) must be a vector (1-by-m or m-by-1); it is 3-by-2.');
  expect_error(@() gridbracket(ones(1, 1, 3), grid), 'gridbracket:size', ...
               'x (argument 1) must be a vector (1-by-N or N-by-1); it is 3-dimensional.');
  expect_error(@() gridbracket(1, 5), 'gridbracket:size', ...
               'grid (argument 2) must have at least 2 points to make an interval; it has 1 element.');
  expect_error(@() gridbracket(1, zeros(0, 3)), 'gridbracket:size', ...
               'grid (argument 2) must have at least 2 points to make an interval; it has 0 elements.');
  [idx, w] = gridbracket(2.5, grid);
  expect_bits([idx w], [2 0.5], 'a good call after the bad ones');

  text = evalc('help gridbracket');
  for phrase = {'[idx, w] = gridbracket(x, grid)', 'a row and a column give the same', '1 .. m-1', ...
                'EXTRAPOLATE', 'O(m + N log m)', 'O(N m)', 'gridbracket:interrupted'}
    assert(~isempty(strfind(text, phrase{1})), 'help gridbracket does not say "%s"', phrase{1});
  end
end

function nargout3()
  [a, b, c] = gridbracket(1, [1 2], 3);
end

function nargout3ok()
  [a, b, c] = gridbracket(1, [1 2]);
end
