function check_installed_package(prefix)
  % After pkg load: each function answers from its MEX file in prefix, with
  % its help; the package's description, news, citation and built-in tests.
  names = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  for i = 1:numel(names)
    assert(exist(names{i}) == 3, '%s is not a MEX function after pkg load', names{i});
    assert(strncmp(which(names{i}), prefix, numel(prefix)), '%s is not the installed one: %s', names{i}, which(names{i}));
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

  % doc NAME: Octave opens doc.info in the folder of NAME's file with an
  % index search for NAME; here each function's node is read without a terminal.
  info_file = fullfile(fileparts(which('ringpath')), 'doc.info');
  assert(isfile(info_file), 'doc ringpath finds no doc.info beside %s', which('ringpath'));
  info_text = fileread(info_file);
  for i = 1:numel(names)
    assert(~isempty(regexp(info_text, ['\n\* ' names{i} ':\s+' names{i} '\.'], 'once')), 'doc.info has no index entry for %s', names{i});
    [status, text] = system(sprintf('info --file "%s" --node %s -o - 2>&1', info_file, names{i}));
    assert(status == 0 && ~isempty(strfind(text, [names{i} '('])), 'info node %s: %s', names{i}, text);
  end

  % The package's own documents.
  text = evalc('pkg describe ringtools');
  assert(~isempty(strfind(text, 'octave >= 7')), 'pkg describe shows no dependency:\n%s', text);
  text = evalc('news ringtools');
  assert(~isempty(strfind(text, 'ringtools 0.1.0')), 'news ringtools:\n%s', text);
  text = evalc('citation ringtools');
  assert(~isempty(strfind(text, '@software{ringtools')), 'citation ringtools:\n%s', text);
  contents = evalc('help Contents');
  for i = 1:numel(names)
    assert(~isempty(regexp(contents, ['\n\s*' names{i} '\s+-'], 'once')), 'Contents does not list %s', names{i});
  end
  assert(isempty(strfind(contents, 'build_toolbox')), 'the package Contents lists build_toolbox, which it does not hold');

  % The help points only at what a package user has: no source folders, no CMake.
  for i = 1:numel(names)
    text = evalc(['help ' names{i}]);
    assert(isempty(regexp(text, 'docs/|cmake|CMake', 'once')), 'help %s points at what the package lacks', names{i});
  end

  % demo NAME runs each function's demos, with their plots (invisible here).
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  set(0, 'defaultfigurevisible', 'off');
  for i = 1:numel(names)
    [~, idx] = test(names{i}, 'grabdemo');
    assert(numel(idx) > 1, 'demo %s: no demo available', names{i});
    text = evalc(['demo ' names{i}]);
    assert(isempty(strfind(text, 'failed')), 'demo %s failed:\n%s', names{i}, text);
    assert(~isempty(get(0, 'children')), 'demo %s drew nothing', names{i});
    close all;
  end

  % The examples are in the package's doc folder and run from there.
  l = pkg('list', 'ringtools');
  examples = fullfile(l{1}.dir, 'doc', 'examples');
  for file = {'seasonal_income.m', 'policy_step.m', 'income_fluctuation.m', 'egm_policy.m', 'example_figure.m'}
    assert(isfile(fullfile(examples, file{1})), 'the package lacks doc/examples/%s', file{1});
  end
  run_example(examples, 'seasonal_income');

  % Each function's tests, found beside its MEX file, and pkg test over all:
  % every test passes, and every .m file the package installs where the
  % runner looks carries tests (the examples in doc/examples and Contents.m
  % too), so that pkg test ends with "0 (of N) .m files have no tests".
  for i = 1:numel(names)
    [ok, total] = test(names{i}, 'quiet');
    assert(total > 0 && ok == total, 'test %s: %d of %d passed', names{i}, ok, total);
  end
  text = evalc('pkg test ringtools');
  % (The examples' drawing tests are skipped without gnuplot; here none is.)
  assert(~isempty(regexp(text, 'PASS\s+[1-9]', 'once')) && isempty(regexp(text, 'FAIL\s+[1-9]|REGRESSION|SKIP', 'once')), ...
         'pkg test ringtools:\n%s', text);
  untested = regexp(text, '(\d+) \(of (\d+)\) \.m files have no tests', 'tokens', 'once');
  installed = numel(m_files(unique({l{1}.dir, l{1}.archprefix})));
  assert(numel(untested) == 2 && strcmp(untested{1}, '0') && str2double(untested{2}) == installed, ...
         'pkg test ringtools: %d .m files installed, but:\n%s', installed, text);
  for file = {'seasonal_income.m', 'example_draws.m', 'Contents.m'}
    assert(~isempty(regexp(text, [regexptranslate('escape', file{1}) ' \.* pass +[1-9]'], 'once')), ...
           'pkg test ringtools ran no tests of %s:\n%s', file{1}, text);
  end
  printf('package: the four functions, their help and tests, describe, news and citation work after pkg load\n');
end

function run_example(folder, name)
  % A script of the package's doc/examples, in a workspace of its own and an
  % empty folder: it writes its figure there.
  old = pwd();
  work = tempname();
  mkdir(work);
  cd(work);
  addpath(folder);
  text = evalc(name);
  rmpath(folder);
  cd(old);
  assert(isfile(fullfile(work, [name '.png'])), '%s from the package wrote no figure:\n%s', name, text);
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
  close all;
end

function files = m_files(folders)
  % The .m files in the folders and their subfolders, each once.
  files = {};
  for f = folders
    listing = dir(f{1});
    for i = 1:numel(listing)
      name = fullfile(f{1}, listing(i).name);
      if listing(i).isdir && listing(i).name(1) ~= '.'
        files = [files, m_files({name})]; %#ok<AGROW>
      elseif ~listing(i).isdir && numel(name) > 2 && strcmp(name(end - 1:end), '.m')
        files{end + 1} = name; %#ok<AGROW>
      end
    end
  end
  files = unique(files);
end
