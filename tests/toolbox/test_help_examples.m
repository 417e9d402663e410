function test_help_examples()
  % The example in each help text runs, and gives the values its text states;
  % Contents lists the four functions. Keeps the help from drifting.
  cases = {
    'ringpath',    'k = 4',                              @() check_ringpath()
    'ringsmooth',  'k = [3 1], v ~ [22.6 21.8]',         @() check_ringsmooth()
    'focbisect',   'c is about [0.656 0.749 1.46], resid = [0 0 0]', @() check_focbisect()
    'gridbracket', 'idx = [1 1 2], w = [1.5 0.5 0]',     @() check_gridbracket()
  };
  for i = 1:rows(cases)
    name = cases{i, 1};
    text = get_help_text(name);
    code = example_of(text, name);
    vars = run_example(code);
    assert(~isempty(strfind(text, cases{i, 2})), 'help %s no longer states "%s"', name, cases{i, 2});
    check = cases{i, 3};
    check()(vars);
  end
  contents = evalc('help Contents');
  for name = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket', 'build_toolbox'}
    assert(~isempty(regexp(contents, ['\n\s*' name{1} '\s+-'], 'once')), 'Contents does not list %s', name{1});
  end
end

function code = example_of(text, name)
  % The lines between "Example" and the next blank line or "See also".
  lines = strsplit(text, "\n");
  start = find(strcmp(strtrim(lines), 'Example'), 1);
  assert(~isempty(start), 'help %s has no Example', name);
  code = {};
  for k = start + 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || strncmp(line, 'See also', 8)
      break;
    end
    code{end + 1} = lines{k};
  end
  code = strjoin(code, "\n");
end

function vars = run_example(code)
  % Only names with a trailing underscore here, so that the example's own
  % variables (k, A, ...) are not overwritten.
  evalc(code);
  clear code;
  names_ = who();
  vars = struct();
  for i_ = 1:numel(names_)
    vars.(names_{i_}) = eval(names_{i_});
  end
end

function f = check_ringpath()
  f = @(v) assert(v.k == 4 && isequal(size(v.A), [7 1]) && v.A(end) < 1e-6, 'ringpath example');
end

function f = check_ringsmooth()
  f = @(v) assert(isequal(v.k, [3 1]) && all(abs(v.v - [22.6 21.8]) < 0.05) ...
                  && all(all(abs(v.A - [2.00 0; 1.02 1.96; 0 1.02; 2.93 0.036]) < 0.006)), 'ringsmooth example');
end

function f = check_focbisect()
  f = @(v) assert(all(abs(v.c - [0.656 0.749 1.46]) < 0.006) && isequal(v.resid, [0 0 0]), 'focbisect example');
end

function f = check_gridbracket()
  f = @(v) assert(isequal(v.idx, [1 1 2]) && isequal(v.w, [1.5 0.5 0]), 'gridbracket example');
end
