function built = build_toolbox(outdir, threads)
% BUILD_TOOLBOX  Compile the toolbox's MEX files with this host's own compiler.
%
%   build_toolbox          builds ringpath, ringsmooth, focbisect and
%                          gridbracket into this folder, beside their help files
%   build_toolbox(outdir)  builds them into outdir (created if missing); copy
%                          the help files (ringpath.m, ...) beside them there
%   build_toolbox(outdir, true)  builds the threaded variant: independent
%                          profiles, agents or query points of one call are
%                          split across the machine's cores (std::thread); the
%                          results are the same bits as the default build
%   built = build_toolbox(...) returns the paths of the files built
%
%   Run it once after downloading the toolbox, in MATLAB or in Octave; it
%   detects which one runs it. In Octave it uses mkoctfile --mex, in MATLAB the
%   mex command (a C++17 compiler set up with "mex -setup C++"). Either way the
%   compiler is told not to fuse multiply-adds (-ffp-contract=off, or
%   /fp:precise with Microsoft's compiler): the toolbox's results are exact to
%   the last bit, and a fused multiply-add would change them. Never add
%   -ffast-math.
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
  plugins = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  built = {};
  for i = 1:numel(plugins)
    name = plugins{i};
    source = fullfile(root, name, [name '.cpp']);
    if in_octave
      target = fullfile(outdir, [name '.mex']);
      build_with_mkoctfile(root, source, target, threads);
    else
      build_with_matlab_mex(root, source, outdir, threads);
      target = fullfile(outdir, [name '.' mexext]);
    end
    built{end + 1} = target; %#ok<AGROW>
    fprintf('built %s\n', target);
  end
end

function build_with_mkoctfile(root, source, target, threads)
  % mkoctfile reads its compiler flags from the environment.
  old = getenv('CXXFLAGS');
  flags = strtrim(mkoctfile('-p', 'CXXFLAGS'));
  setenv('CXXFLAGS', [flags ' -std=c++17 -ffp-contract=off']);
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

function build_with_matlab_mex(root, source, outdir, threads)
  % The separate-complex API (-R2017b): every input is reached through mxGetPr,
  % mxGetData or mxGetLogicals after its class has been checked.
  if ispc
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
  else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off'};
  end
  if threads
    flags{end + 1} = '-DRINGTOOLS_THREADS=1';
    if ~ispc
      flags{end + 1} = 'LDFLAGS=$LDFLAGS -pthread';
    end
  end
  mex('-R2017b', ['-I' root], flags{:}, '-outdir', outdir, source);
end
