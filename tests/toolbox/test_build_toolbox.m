function test_build_toolbox()
  % build_toolbox compiles all four MEX files with Octave's own mex, single-
  % and multi-threaded, and the files it builds give the same bits as the
  % CMake-built ones; in MATLAB each compiler gets its flags the way it reads them.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'toolbox'), '-end');  % its help files must not shadow the MEX files
  y = [2 0 0 0 0 0 0 0 0 0 0 4]';
  Y = [y, circshift(y, 3), 0.5 + rand(12, 40)];
  x = linspace(-1, 4, 5e4);
  [A1, C1, k1] = ringpath(Y, 1.05, 0.9, 2);      % the CMake build, on the path
  [i1, w1] = gridbracket(x, [0 0.5 1 2 3]);
  for threads = [false true]
    out = tempname();
    cleanup = onCleanup(@() remove_folder(out));
    text = evalc('built = build_toolbox(out, threads);');
    % It says what it compiles before each file, and what it built.
    assert(numel(strfind(text, 'compiling ')) == 4 && numel(strfind(text, 'built ')) == 4, ...
           'build_toolbox does not report each file:\n%s', text);
    assert(strfind(text, 'compiling ringpath.cpp') < strfind(text, 'built '), 'build_toolbox reports only afterwards:\n%s', text);
    assert(numel(built) == 4, 'build_toolbox returns the four files it built');
    for i = 1:numel(built)
      assert(isfile(built{i}), 'missing %s', built{i});
    end
    addpath(out);                                % now the freshly built files
    assert(strcmp(fileparts(which('ringpath')), out), 'the new build is the one called');
    [A2, C2, k2] = ringpath(Y, 1.05, 0.9, 2);
    [i2, w2] = gridbracket(x, [0 0.5 1 2 3]);
    what = sprintf(' from build_toolbox (threads %d)', threads);
    expect_bits(A2, A1, ['A' what]);
    expect_bits(C2, C1, ['C' what]);
    expect_bits(k2, k1, ['k' what]);
    expect_bits([i2; w2], [i1; w1], ['gridbracket' what]);
    assert(isfile(fullfile(out, 'ringpath.m')) && isfile(fullfile(out, 'Contents.m')), 'help files not copied beside the MEX files');
    expect_contents_of_folder(out, {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'});
    rmpath(out);
    clear cleanup;
  end
  check_matlab_flags(root);
end

function check_matlab_flags(root)
  % The MATLAB branch, run in Octave with a stand-in mex that records its
  % arguments: each compiler gets its flags in the variable it reads.
  stub = tempname();
  mkdir(fullfile(stub, '+mex'));
  cleanup_stub = onCleanup(@() remove_folder(stub));
  write_file(fullfile(stub, 'mex.m'), ...
             'function mex(varargin)\n  setappdata(0, ''mex_args'', [getappdata(0, ''mex_args''), {varargin}]);\nend\n');
  write_file(fullfile(stub, '+mex', 'getCompilerConfigurations.m'), ...
             'function c = getCompilerConfigurations(varargin)\n  c = getappdata(0, ''mex_config'');\nend\n');
  warning('off', 'Octave:shadowed-function');
  addpath(stub);
  setenv('RINGTOOLS_BUILD_HOST', 'matlab');
  restore = onCleanup(@() undo_stub(stub));
  msvc = '/c /GR /W3 /EHs /nologo /MD';
  gnu = '-fexceptions -fPIC -fno-omit-frame-pointer -pthread';
  %        compiler (Manufacturer), its default flags, threads, flags expected, flags refused or error id
  cases = {
    'Microsoft', msvc,               false, {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'}, 'CXXFLAGS'
    'GNU',       gnu,                false, {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'}, 'COMPFLAGS'
    'Apple',     '-fno-common',      false, {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'}, 'COMPFLAGS'
    'GNU',       gnu,                true,  {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off', '-DRINGTOOLS_THREADS=1', 'LDFLAGS=$LDFLAGS -pthread'}, 'COMPFLAGS'
    'Microsoft', msvc,               true,  {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise', '-DRINGTOOLS_THREADS=1'}, 'LDFLAGS'
    'Microsoft', [msvc ' /fp:fast'], false, {}, 'build_toolbox:fastMath'
    'GNU',       [gnu ' -ffast-math'], false, {}, 'build_toolbox:fastMath'
    'Apple',     '-Ofast',           false, {}, 'build_toolbox:fastMath'
    '',          '',                 false, {}, 'build_toolbox:noCompiler'   % none selected
  };
  for i = 1:rows(cases)
    [maker, defaults, threads, expected, refused] = cases{i, :};
    what = sprintf('%s with "%s", threads %d', maker, defaults, threads);
    config = struct('Name', [maker ' C++'], 'Manufacturer', maker, ...
                    'Details', struct('CompilerFlags', defaults, 'OptimizationFlags', '-O2'));
    if isempty(maker)
      config = struct('Name', {}, 'Manufacturer', {});  % what mex gives before "mex -setup C++"
    end
    setappdata(0, 'mex_config', config);
    setappdata(0, 'mex_args', {});
    out = tempname();
    try
      text = evalc('build_toolbox(out, threads)');  % no semicolon: a bare call prints no ans
      failed = '';
    catch err
      failed = err.identifier;
      message = err.message;
    end
    remove_folder(out);
    if isempty(expected)
      assert(strcmp(failed, refused), '%s: expected %s, got "%s"', what, refused, failed);
      if strcmp(refused, 'build_toolbox:noCompiler')
        assert(~isempty(strfind(message, 'run "mex -setup C++" first')), 'no compiler: %s', message);
      end
      continue;
    end
    assert(isempty(failed), '%s: %s', what, failed);
    assert(~isempty(strfind(text, ['with ' maker ' C++'])), '%s: the compiler is not named:\n%s', what, text);
    assert(isempty(strfind(text, 'ans =')), '%s: a bare call printed its result:\n%s', what, text);
    calls = getappdata(0, 'mex_args');
    assert(numel(calls) == 4, '%s: mex called %d times', what, numel(calls));
    args = calls{1};
    for e = [expected {'-R2017b', '-DRINGTOOLS_MATLAB_INTERRUPT=1', '-lut'}]
      assert(any(strcmp(args, e{1})), '%s: mex was not given %s', what, e{1});
    end
    assert(~any(strncmp(args, refused, numel(refused))), '%s: mex was given %s', what, refused);
    assert(strcmp(args{end - 1}(end - 11:end), 'ringpath.cpp') && strcmp(args{end}, '-lut'), '%s: source and library', what);
  end
end

function undo_stub(stub)
  setenv('RINGTOOLS_BUILD_HOST', '');
  rmpath(stub);
  rmappdata(0, 'mex_config');
  rmappdata(0, 'mex_args');
end

function write_file(name, text)
  fid = fopen(name, 'w');
  fprintf(fid, text);
  fclose(fid);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false);
  if exist(folder, 'dir')
    rmdir(folder, 's');
  end
end

function expect_contents_of_folder(folder, names)
  % The folder's Contents.m lists exactly the given functions, each of which
  % has its help file in the folder.
  text = fileread(fullfile(folder, 'Contents.m'));
  listed = regexp(text, '\n%\s+(\w+)\s+-', 'tokens');
  listed = cellfun(@(c) c{1}, listed, 'UniformOutput', false);
  assert(isequal(sort(listed), sort(names)), 'Contents.m in %s lists %s', folder, strjoin(listed, ', '));
  for i = 1:numel(listed)
    assert(isfile(fullfile(folder, [listed{i} '.m'])), 'Contents.m lists %s, which %s lacks', listed{i}, folder);
  end
end
