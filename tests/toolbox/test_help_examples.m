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
  % Each folder's Contents lists what that folder holds: toolbox/ the build
  % script too, the folder of built MEX files only the four functions.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  folders = {fullfile(root, 'toolbox'), fileparts(which('Contents'))};
  for f = 1:numel(folders)
    contents = fileread(fullfile(folders{f}, 'Contents.m'));
    listed = regexp(contents, '\n%\s+(\w+)\s+-', 'tokens');
    listed = cellfun(@(c) c{1}, listed, 'UniformOutput', false);
    for name = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'}
      assert(any(strcmp(listed, name{1})), 'Contents in %s does not list %s', folders{f}, name{1});
    end
    for i = 1:numel(listed)
      assert(exist(fullfile(folders{f}, [listed{i} '.m']), 'file') == 2, 'Contents in %s lists %s, which is not there', ...
             folders{f}, listed{i});
    end
  end
  assert(~isempty(strfind(fileread(fullfile(folders{1}, 'Contents.m')), 'build_toolbox -')), 'toolbox/Contents.m does not list build_toolbox');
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
