function varargout = build_toolbox(outdir, threads)
% BUILD_TOOLBOX  Compile the toolbox's MEX files with this host's own compiler.
%
%   build_toolbox          builds ringpath, ringsmooth, focbisect and
%                          gridbracket into this folder, beside their help files
%   build_toolbox(outdir)  builds them into outdir (created if missing) and
%                          copies the help files beside them, with a
%                          Contents.m that lists the four functions (not
%                          build_toolbox, which outdir does not hold)
%   build_toolbox(outdir, true)  builds the threaded variant: independent
%                          profiles, agents or query points of one call are
%                          split across the machine's cores (std::thread); the
%                          results are the same bits as the default build
%   built = build_toolbox(...) returns the paths of the MEX files built
%
%   Run it once after downloading the toolbox, in MATLAB or in Octave; it
%   detects which one runs it, and says which file it compiles as it goes
%   (a few seconds each). In Octave it uses mkoctfile --mex. In MATLAB it
%   uses the mex command with the C++ compiler chosen by "mex -setup C++" and
%   passes the flags the way that compiler reads them: Microsoft Visual C++
%   reads COMPFLAGS (/std:c++17 /fp:precise); MinGW-w64 on Windows, gcc on
%   Linux and Xcode's clang on macOS read CXXFLAGS (-std=c++17
%   -ffp-contract=off). Either way the compiler is told not to fuse
%   multiply-adds: the toolbox's results are exact to the last bit, and a
%   fused multiply-add would change them. A compiler set up with a fast-math
%   option (/fp:fast, -ffast-math, -Ofast) is refused (build_toolbox:fastMath). In
%   MATLAB the MEX files also link MATLAB's libut, so that Ctrl-C ends a long
%   call.
%
%   See also RINGPATH, RINGSMOOTH, FOCBISECT, GRIDBRACKET.

  here = fileparts(mfilename('fullpath'));
  root = fileparts(here);
  if nargin < 1 || isempty(outdir)
    outdir = here;
  end
  if nargin < 2 || isempty(threads)
    threads = false;
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  mk = plugins_mk(root);
  plugins = mk.PLUGINS;
  % RINGTOOLS_BUILD_HOST=matlab takes the MATLAB branch in Octave: the tests
  % use it, with a stand-in mex, to check the flags each compiler is given.
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0 && ~strcmpi(getenv('RINGTOOLS_BUILD_HOST'), 'matlab');
  variant = '';
  if threads
    variant = ', threaded';
  end
  built = {};
  for i = 1:numel(plugins)
    name = plugins{i};
    source = fullfile(root, name, [name '.cpp']);
    % Said before each compilation, which takes seconds: Octave holds its
    % output back unless told to pass it on.
    fprintf('compiling %s (%d of %d%s) ...\n', [name '.cpp'], i, numel(plugins), variant);
    if in_octave
      fflush(stdout);
      target = fullfile(outdir, [name '.mex']);
      build_with_mkoctfile(root, source, target, threads, mk);
    else
      build_with_matlab_mex(root, source, outdir, threads, mk);
      target = fullfile(outdir, [name '.' mexext]);
    end
    built{end + 1} = target; %#ok<AGROW>
    fprintf('built %s\n', target);
  end
  % help name reads the help file beside the MEX file; help Contents lists
  % only what the folder holds.
  if ~strcmp(canonical(outdir), canonical(here))
    for name = plugins
      copyfile(fullfile(here, [name{1} '.m']), outdir);
    end
    write_contents(fullfile(here, 'Contents.m'), fullfile(outdir, 'Contents.m'));
  end
  if nargout > 0  % a bare call prints no ans
    varargout{1} = built;
  end
end

function write_contents(source, target)
  % Contents.m less its "Setting up" section: build_toolbox and the sources
  % stay where they are, so a folder of built files does not list it.
  text = fileread(source);
  cut = regexp(text, '\n%[ \t]*\r?\n% Setting up', 'once');
  if ~isempty(cut)
    text = text(1:cut);
  end
  fid = fopen(target, 'w');
  if fid < 0
    error('build_toolbox:failed', 'cannot write %s', target);
  end
  fwrite(fid, text);
  fclose(fid);
end

function mk = plugins_mk(root)
  % The "NAME := words" lines of plugins.mk, the one description of the
  % plug-ins and their flags that every build reads: mk.NAME is a cell of words.
  text = fileread(fullfile(root, 'plugins.mk'));
  lines = regexp(text, '^([A-Z_]+) :=[ ]*(.*?)\s*$', 'tokens', 'lineanchors', 'dotexceptnewline');
  mk = struct();
  for i = 1:numel(lines)
    mk.(lines{i}{1}) = strsplit(lines{i}{2}, ' ');
  end
end

function text = words(cells)
  % {'a', 'b'} as 'a b'.
  text = strjoin(cells, ' ');
end

function build_with_mkoctfile(root, source, target, threads, mk)
  % mkoctfile reads its compiler flags from the environment.
  old = getenv('CXXFLAGS');
  flags = strtrim(mkoctfile('-p', 'CXXFLAGS'));
  setenv('CXXFLAGS', [flags ' ' words(mk.STD_FLAGS) ' ' words(mk.FP_FLAGS)]);
  cleanup = onCleanup(@() setenv('CXXFLAGS', old));
  options = {'--mex', ['-I' root]};
  if threads
    options = [options {'-DRINGTOOLS_THREADS=1', '-pthread'}];
  end
  [output, status] = mkoctfile(options{:}, '-o', target, source);
  if status ~= 0
    error('build_toolbox:failed', 'building %s failed:\n%s', source, output);
  end
end

function build_with_matlab_mex(root, source, outdir, threads, mk)
  % The separate-complex API (-R2017b): every input is reached through mxGetPr,
  % mxGetData or mxGetLogicals after its class has been checked.
  config = feval('mex.getCompilerConfigurations', 'C++', 'Selected');
  if isempty(config)
    error('build_toolbox:noCompiler', 'no C++ compiler is set up for mex: run "mex -setup C++" first.');
  end
  fprintf('with %s\n', config(1).Name);
  options = {'-R2017b', ['-I' root], '-DRINGTOOLS_MATLAB_INTERRUPT=1'};
  options = [options matlab_compiler_flags(config(1), threads, mk)];
  if threads
    options{end + 1} = '-DRINGTOOLS_THREADS=1';
  end
  mex(options{:}, '-outdir', outdir, source, '-lut');
end

function flags = matlab_compiler_flags(config, threads, mk)
  % Microsoft's compiler reads COMPFLAGS; every GNU-style compiler mex drives
  % (MinGW-w64, gcc, Xcode's clang) reads CXXFLAGS and ignores COMPFLAGS.
  % Visual C++ 2022 contracts nothing under /fp:precise; earlier versions
  % could only with /arch:AVX2, which is never passed.
  defaults = '';
  if isfield(config, 'Details') || isprop(config, 'Details')
    details = config.Details;
    for field = {'CompilerFlags', 'OptimizationFlags'}
      if isfield(details, field{1}) || isprop(details, field{1})
        defaults = [defaults ' ' details.(field{1})]; %#ok<AGROW>
      end
    end
  end
  fast = regexp(defaults, '(/fp:fast|-ffast-math|-Ofast|-ffp-contract=fast)', 'match', 'once');
  if ~isempty(fast)
    error('build_toolbox:fastMath', ['the C++ compiler set up for mex (%s) compiles with %s, ' ...
          'which changes the toolbox''s results: remove it from its options file (mex -setup C++).'], ...
          config.Name, fast);
  end
  if strcmpi(config.Manufacturer, 'Microsoft')
    flags = {['COMPFLAGS=$COMPFLAGS ' words(mk.STD_FLAGS_MSVC) ' ' words(mk.FP_FLAGS_MSVC)]};
  else
    flags = {['CXXFLAGS=$CXXFLAGS ' words(mk.STD_FLAGS) ' ' words(mk.FP_FLAGS)]};
    if threads
      flags{end + 1} = 'LDFLAGS=$LDFLAGS -pthread';
    end
  end
end

function path = canonical(folder)
  % The folder's full name, for comparing two names of one folder.
  old = pwd();
  cd(folder);
  path = pwd();
  cd(old);
end
