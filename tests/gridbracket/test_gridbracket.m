function test_gridbracket()
  % The real gridbracket MEX file in Octave: the documented table, counts by
  % columns, extrapolation, NaN, bad input, and the help text.
  grid = [1 2 3];
  x = [0.5 1 1.5 2 2.5 3 3.5];
  [idx, w] = gridbracket(x, grid);
  expect_bits(idx, [1 1 1 2 2 2 2], 'idx of the table');
  expect_bits(w, [1.5 1 0.5 1 0.5 0 -0.5], 'w of the table');

  [idx, w] = gridbracket([-Inf Inf NaN], grid);
  expect_bits(idx, [1 2 2], 'idx at infinities and NaN');
  expect_bits(w, [Inf -Inf NaN], 'w at infinities and NaN');

  [idx, w] = gridbracket([0.5; 2.5; 3], grid);   % a column counts as one point
  expect_bits([idx w], [1 1.5], 'column vector x');
  [idx, w] = gridbracket([1.5 9; 2.5 9], grid);   % first two in storage order
  expect_bits([idx; w], [1 2; 0.5 0.5], '2x2 x');

  [idx, w] = gridbracket(2.5, [1 3 2 4]);
  expect_bits([idx w], [1 0.25], 'unsorted grid');
  [idx, w] = gridbracket(1.5, [1 NaN 3]);
  expect_bits([idx w], [2 NaN], 'NaN grid point');
  [idx, w] = gridbracket([0.5 1], [1 1 2]);
  expect_bits([idx; w], [1 2; Inf 1], 'zero-width interval');

  [idx, w] = gridbracket(zeros(1, 0), zeros(0, 0));
  assert(isequal(size(idx), [1 0]) && isequal(size(w), [1 0]), 'no queries: 1x0 results');
  idx = gridbracket(1.5, grid);
  expect_bits(idx, 1, 'one result');

  % Random sorted and unsorted grids against a transcription in Octave code.
  rand('seed', 7);
  for trial = 1:50
    g = 10 * rand(1, 2 + mod(trial, 17)) - 2;
    if mod(trial, 2), g = sort(g); end
    q = 12 * rand(1, 40) - 3;
    q(1:2) = g(1:2);
    [idx, w] = gridbracket(q, g);
    [ridx, rw] = transcription(q, g);
    expect_bits(idx, ridx, sprintf('idx, trial %d', trial));
    expect_bits(w, rw, sprintf('w, trial %d', trial));
  end

  % Bad calls end with a clear error, and the session goes on.
  expect_error(@() gridbracket(1), 'gridbracket:nrhs', 'Two input arguments required.');
  expect_error(@() nargout3(), 'gridbracket:nrhs', 'Two input arguments required.');
  expect_error(@() nargout3ok(), 'gridbracket:nlhs', 'Too many output arguments.');
  expect_error(@() gridbracket(single(1), grid), 'gridbracket:class', ...
               'x (argument 1) must be a real, full double array; got a single array.');
  expect_error(@() gridbracket(1, int32(grid)), 'gridbracket:class');
  expect_error(@() gridbracket(1 + 2i, grid), 'gridbracket:class');
  expect_error(@() gridbracket(1, sparse(grid)), 'gridbracket:class');
  expect_error(@() gridbracket(true, grid), 'gridbracket:class');
  expect_error(@() gridbracket({1}, grid), 'gridbracket:class');
  expect_error(@() gridbracket(1, 'ab'), 'gridbracket:class');
  expect_error(@() gridbracket(1, [1; 2; 3]), 'gridbracket:size', ...
               'grid (argument 2) must be a row vector of at least 2 points; got 3-by-1 (points are counted by columns).');
  expect_error(@() gridbracket(1, 5), 'gridbracket:size');
  expect_error(@() gridbracket(1, zeros(0, 3)), 'gridbracket:size');
  expect_error(@() gridbracket(zeros(0, 4), grid), 'gridbracket:size');
  [idx, w] = gridbracket(2.5, grid);
  expect_bits([idx w], [2 0.5], 'a good call after the bad ones');

  text = evalc('help gridbracket');
  assert(~isempty(strfind(text, '[idx, w] = gridbracket(x, grid)')), 'help gridbracket shows the call form');
end

function nargout3()
  [a, b, c] = gridbracket(1, [1 2], 3);
end

function nargout3ok()
  [a, b, c] = gridbracket(1, [1 2]);
end

function [idx, w] = transcription(x, grid)
  m = numel(grid);
  idx = zeros(1, numel(x));
  w = zeros(1, numel(x));
  for i = 1:numel(x)
    k = 0;
    while k < m && ~(grid(k + 1) > x(i))
      k = k + 1;
    end
    if k == 0
      k = 1;
    elseif k == m
      k = m - 1;
    end
    idx(i) = k;
    w(i) = 1 - (x(i) - grid(k)) / (grid(k + 1) - grid(k));
  end
end
