function cases = ringtools_cases(what)
% RINGTOOLS_CASES  The MATLAB suite's cases: name and check, one row each.
%
%   cases = ringtools_cases() returns an n-by-2 cell: a name and a function
%   handle that runs the check and throws an error when it fails;
%   ringtools_cases('names') returns the names only, as a 1-by-n cell. The same
%   checks run in MATLAB through RingtoolsTest (matlab.unittest) and in both
%   hosts through run_ringtools_suite. They mirror the in-Octave tests' key
%   cases with their expected bits: worked examples, edge cases and refusals
%   by identifier.
  cases = {
    'ringpath_worked_example',     @ringpath_worked_example
    'ringpath_growth_equals_R',    @ringpath_growth_equals_r
    'ringpath_columns_apart',      @ringpath_columns_apart
    'ringpath_fewer_results',      @ringpath_fewer_results
    'ringpath_empty_and_nan',      @ringpath_empty_and_nan
    'ringsmooth_worked_example',   @ringsmooth_worked_example
    'focbisect_worked_example',    @focbisect_worked_example
    'focbisect_held_and_empty',    @focbisect_held_and_empty
    'gridbracket_worked_example',  @gridbracket_worked_example
    'gridbracket_edges',           @gridbracket_edges
    'refusals_by_identifier',      @refusals_by_identifier
  };
  if nargin > 0 && strcmp(what, 'names')
    cases = cases(:, 1)';
  end
end

function ringpath_worked_example()
  % One income of 5 in period 4: the pass starts there and spends it down.
  [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  expect_bits(k, 4, 'k');
  expect_bits(A, [0; 3.9982793000781554; 3.2244094488188981; 2.4390038598337003; ...
                  1.6407283464566942; 0.82820313573182391; 1.6653345369377348e-15], 'A');
  expect_bits(C, [1.0017206999218444; 0.97378381626316568; 0.94662606142614292; ...
                  0.9202257063686915; 0.894561628047705; 0.86961329251841346], 'C');
end

function ringpath_fewer_results()
  % One or two results, or a bare call, are the first of the three.
  y = [2 0 0 0 0 0 0 0 0 0 0 4]';
  Y = [y, circshift(y, 3)];
  [A, C, k] = ringpath(Y, 1.05, 0.9, 2); %#ok<ASGLU>
  A1 = ringpath(Y, 1.05, 0.9, 2);
  [A2, C2] = ringpath(Y, 1.05, 0.9, 2);
  expect_bits(A1, A, 'A alone');
  expect_bits([A2; C2], [A; C], 'A and C');
  ringpath(Y, 1.05, 0.9, 2);
  expect_bits(ans, A, 'ans of a bare call'); %#ok<NOANS>
end

function ringpath_growth_equals_r()
  % beta = 1, sigma = 1, R = 1: G = R exactly, even spending over the segment.
  [A, C, k] = ringpath([1; 2; 3; 4], 1, 1, 1);
  expect_bits(k, 3, 'k');
  expect_bits(C, [2.5; 2.5; 2.5; 2.5], 'C');
  expect_bits(A, [0; 0.5; 2; 0.5; 0], 'A');
end

function ringpath_columns_apart()
  % Two profiles in one call give the bits of two calls.
  y = [2 0 0 0 0 0 0 0 0 0 0 4]';
  Y = [y, circshift(y, 3)];
  [A, C, k] = ringpath(Y, 1.05, 0.9, 2);
  expect_bits(k, [12 3], 'k');
  expect_bits(A(:, 2), [0; 3.2741258231693346; 4.7322017663713325; 4.2828607575849205; ...
                        3.8301831166453031; 3.3734684857133637; 2.9119963685152062; ...
                        2.445024708448793; 1.9717884071690168; 1.4914977803523635; ...
                        1.003336947186388; 0.50646214996523409; -4.4408920985006262e-16], 'A(:, 2)');
  for j = 1:2
    [Aj, Cj, kj] = ringpath(Y(:, j), 1.05, 0.9, 2);
    expect_bits([Aj; Cj; kj], [A(:, j); C(:, j); k(j)], sprintf('column %d alone', j));
  end
end

function ringpath_empty_and_nan()
  [A, C, k] = ringpath(zeros(3, 0), 1.05, 0.9, 2);
  expect_true(isequal(size(A), [4 0]) && isequal(size(C), [3 0]) && isequal(size(k), [1 0]), 'sizes with no columns');
  % NaN income: no start is accepted; a warning, and the pass of the last start tried.
  state = warning('on', 'ringpath:noStart');
  restore = onCleanup(@() warning(state));
  lastwarn('');
  printed = evalc('[A, C, k] = ringpath([1; NaN; 2], 1.05, 0.9, 2);'); %#ok<NASGU> the warning, shown nowhere
  [message, id] = lastwarn();
  expect_bits(k, 3, 'k with NaN income');
  expect_true(~isempty(strfind(message, 'k = T!!!')) && strcmp(id, 'ringpath:noStart'), ...
              sprintf('warning "%s" (%s)', message, id));
end

function ringsmooth_worked_example()
  [A, k, v] = ringsmooth([0 3; 0 0; 4 0; 0 1], 1.05);
  expect_bits(k, [3 1], 'k');
  expect_bits(v, [22.560946608277003 21.792958440880469], 'v');
  expect_bits(A, [1.997621878715814 0; 1.0231721817812698 1.962240074243786; ...
                  0 1.0225921521997614; 2.9256692091296652 0.03596183405353548], 'A');
end

function [grid, Cnext, P, par] = economy()
  grid = 0:0.5:2;
  Cnext = [0.5 + 0.4 * grid; 0.7 + 0.4 * grid];
  P = [0.9 0.1; 0.2 0.8];
  par = [2 5 0.95 0.04 2];
end

function focbisect_worked_example()
  [grid, Cnext, P, par] = economy();
  [c, resid] = focbisect([0.01 0.01 0.01], [1 1 5], false(1, 3), Cnext, grid, [1 2 2], P, [1 1 5], par);
  expect_bits(c, [0.65556539535522473 0.74908977508544905 1.4614327287673947], 'c');
  expect_bits(resid, [0 0 0], 'resid');
end

function focbisect_held_and_empty()
  [grid, Cnext, P, par] = economy();
  % Held agents consume their cash; their bracket and state are not read.
  [c, resid] = focbisect([0.01 0.01 NaN], [1 1 NaN], [true false true], Cnext, grid, [1 2 0], P, [1 1 5], par);
  expect_bits(c, [1 0.74908977508544905 5], 'c');
  expect_bits(resid, [-1 0 -1], 'resid');
  [c, resid] = focbisect(zeros(1, 0), zeros(1, 0), false(1, 0), Cnext, grid, zeros(1, 0), P, zeros(1, 0), par);
  expect_true(isequal(size(c), [1 0]) && isequal(size(resid), [1 0]), 'sizes with no agents');
end

function gridbracket_worked_example()
  [idx, w] = gridbracket([0.5 1.5 3], [1 2 3]);
  expect_bits(idx, [1 1 2], 'idx');
  expect_bits(w, [1.5 0.5 0], 'w');
end

function gridbracket_edges()
  % An inner grid point starts the interval to its right; outside the grid
  % the weight extrapolates; NaN takes the last interval.
  [idx, w] = gridbracket([-Inf 1 2 Inf NaN], [1 2 3]);
  expect_bits(idx, [1 1 2 2 2], 'idx');
  expect_bits(w, [Inf 1 1 -Inf NaN], 'w');
  [idx, w] = gridbracket(zeros(1, 0), 1);
  expect_true(isequal(size(idx), [1 0]) && isequal(size(w), [1 0]), 'sizes with no query points');
end

function refusals_by_identifier()
  [grid, Cnext, P, par] = economy();
  refusals = {
    'ringpath:nrhs',     @() ringpath([1; 2], 1.05, 0.9)
    'ringpath:nlhs',     @() nargout_four(@ringpath, [1; 2], 1.05, 0.9, 2)
    'ringpath:class',    @() nargout_three(@ringpath, single([1; 2]), 1.05, 0.9, 2)
    'ringpath:size',     @() nargout_three(@ringpath, [1; 2], [], 0.9, 2)
    'ringsmooth:nrhs',   @() ringsmooth([1; 2])
    'ringsmooth:value',  @() ringsmooth([1; 2], 1)
    'ringsmooth:class',  @() ringsmooth([1; 2], 1 + 2i)
    'focbisect:nrhs',    @() focbisect(1)
    'focbisect:value',   @() focbisect(0.01, 1, false, Cnext, grid, 3, P, 1, par)
    'focbisect:size',    @() focbisect(0.01, 1, false, Cnext, grid, 1, P, 1, par(1:4))
    'gridbracket:nrhs',  @() gridbracket(1)
    'gridbracket:size',  @() gridbracket(1, 2)
    'gridbracket:class', @() gridbracket(int8(1), [1 2])
  };
  for i = 1:size(refusals, 1)
    expect_error(refusals{i, 2}, refusals{i, 1});
  end
end

function nargout_four(f, varargin)
  [a, b, c, d] = f(varargin{:}); %#ok<ASGLU>
end

function nargout_three(f, varargin)
  [a, b, c] = f(varargin{:}); %#ok<ASGLU>
end

function expect_bits(actual, expected, what)
  % Same class, size and bits (NaN payloads and the sign of zero included).
  ok = strcmp(class(actual), class(expected)) && isequal(size(actual), size(expected)) ...
       && isequal(typecast(actual(:), 'uint64'), typecast(expected(:), 'uint64'));
  if ~ok
    error('ringtools:check', '%s: got %s, expected %s', what, mat2str(actual, 17), mat2str(expected, 17));
  end
end

function expect_true(condition, what)
  if ~condition
    error('ringtools:check', '%s', what);
  end
end

function expect_error(f, id)
  try
    f();
  catch err
    if ~strcmp(err.identifier, id)
      error('ringtools:check', 'expected %s, got %s: %s', id, err.identifier, err.message);
    end
    return;
  end
  error('ringtools:check', 'expected %s, but the call returned', id);
end
