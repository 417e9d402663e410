function test_help_files()
  % Each function's help file: the checks kept at its end pass against the
  % MEX file beside it (test name), and when its MEX file is missing, calling
  % it ends with name:notBuilt and says how to build; beside a MEX file, the
  % MEX file is what runs.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  names = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  old_path = path();
  restore = onCleanup(@() path(old_path));
  for i = 1:numel(names)
    name = names{i};
    assert(exist(name) == 3, '%s: no MEX file on the path', name);
    [ok, total] = test(name, 'quiet');
    assert(total >= 3 && ok == total, 'test %s: %d of %d passed', name, ok, total);
  end

  % Each help says how the threaded build counts its threads and how to set
  % them, with the identifier of a bad setting and the parfor advice, in the
  % words test_thread_count.sh holds the MEX file to.
  for i = 1:numel(names)
    text = regexprep(evalc(['help ' names{i}]), '\s+', ' ');
    for fact = {'one thread per CPU this process may use', ...
                'setenv(''RINGTOOLS_NUM_THREADS'', ''2'') limits the calls that follow to 2 threads', ...
                'read at each call', [names{i} ':value'], ...
                'parfevalOnAll(@setenv, 0, ''RINGTOOLS_NUM_THREADS'', ''1'')'}
      assert(~isempty(strfind(text, fact{1})), 'help %s does not say "%s"', names{i}, fact{1});
    end
  end

  % The help files alone, in a folder of their own, first on the path.
  alone = tempname();
  mkdir(alone);
  cleanup = onCleanup(@() remove_folder(alone));
  for i = 1:numel(names)
    copyfile(fullfile(root, 'toolbox', [names{i} '.m']), alone);
  end
  addpath(alone);
  calls = {
    'ringpath',    @() ringpath([1; 2], 1.05, 0.9, 2)
    'ringsmooth',  @() ringsmooth([1; 2], 1.05)
    'focbisect',   @() focbisect(1, 2, false, [1 1], [0 1], 1, 1, 1, [1 2 0.9 0.04 2])
    'gridbracket', @() gridbracket(1, [0 1])
  };
  for i = 1:rows(calls)
    name = calls{i, 1};
    assert(exist(name) == 2, '%s: the help file is not the one found', name);
    text = evalc(['help ' name]);
    assert(~isempty(strfind(text, [name '('])), 'help %s lost its call form', name);
    try
      f = calls{i, 2};
      f();
      error('test:noError', '%s without its MEX file did not refuse', name);
    catch err
      assert(strcmp(err.identifier, [name ':notBuilt']), '%s: identifier %s (%s)', name, err.identifier, err.message);
      assert(~isempty(strfind(err.message, 'build_toolbox')) && ~isempty(strfind(err.message, 'pkg install')) ...
             && ~isempty(strfind(err.message, alone)), '%s: the message does not say how to build: %s', name, err.message);
    end
  end

  % A MEX file beside the help file wins.
  rmpath(alone);
  copyfile(which('gridbracket'), alone);  % the MEX file found on the path
  addpath(alone);
  assert(exist('gridbracket') == 3, 'beside the help file, the MEX file is not the one called');
  [idx, w] = gridbracket([0.5 1.5 3], [1 2 3]);
  assert(isequal(idx, [1 1 2]) && isequal(w, [1.5 0.5 0]), 'gridbracket beside its help file');
  rmpath(alone);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false);
  if exist(folder, 'dir')
    rmdir(folder, 's');
  end
end
