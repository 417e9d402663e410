function check_installed_package()
  % After pkg load: each function answers from its MEX file, with its help.
  names = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  for i = 1:numel(names)
    assert(exist(names{i}) == 3, '%s is not a MEX function after pkg load', names{i});
    text = evalc(['help ' names{i}]);
    assert(~isempty(strfind(text, [names{i} '('])), 'help %s shows no call form', names{i});
  end
  [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
  assert(k == 4 && abs(A(2) - 4.00) < 0.01, 'ringpath after install');
  [A, k, v] = ringsmooth([0 3; 0 0; 4 0; 0 1], 1.05);
  assert(isequal(k, [3 1]) && abs(v(1) - 22.6) < 0.05, 'ringsmooth after install');
  grid = 0:0.5:2;
  Cn = 0.5 + 0.4 * grid + 0.2 * [0; 1];
  c = focbisect(0.01, 1, false, Cn, grid, 1, [0.9 0.1; 0.2 0.8], 1, [2 5 0.95 0.04 2]);
  assert(abs(c - 0.656) < 0.001, 'focbisect after install');
  [idx, w] = gridbracket([0.5 2.5], [1 2 3]);
  assert(isequal(idx, [1 2]) && isequal(w, [1.5 0.5]), 'gridbracket after install');
  printf('package: all four functions and their help work after pkg load\n');
end
