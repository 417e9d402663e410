function choose_compiler(kind)
% CHOOSE_COMPILER  Set up mex for the workflow row's C++ compiler, in this MATLAB session.
%
%   choose_compiler('mingw')  selects MinGW-w64 (the support package)
%   choose_compiler('msvc')   selects Microsoft Visual C++
%   choose_compiler(other)    keeps the one mex selects by itself (gcc, Xcode's clang)
%
%   A -batch session's mex settings do not outlive it, so the workflow calls
%   this in the session that then runs build_toolbox. It ends with an error
%   naming the compilers mex found when the one asked for is not among them.
  patterns = struct('mingw', 'MinGW', 'msvc', 'Microsoft Visual C++');
  if ~isfield(patterns, kind)
    return;
  end
  installed = mex.getCompilerConfigurations('C++', 'Installed');
  names = arrayfun(@(c) c.Name, installed, 'UniformOutput', false);
  chosen = installed(contains(names, patterns.(kind)));
  if isempty(chosen)
    error('choose_compiler:missing', 'no %s compiler for mex; mex found: %s', patterns.(kind), strjoin(names, ', '));
  end
  mex(['-setup:' chosen(1).MexOpt], 'C++');
end
