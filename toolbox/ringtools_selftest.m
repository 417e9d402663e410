function passed = ringtools_selftest()
% RINGTOOLS_SELFTEST  Check this installation of ringtools with the cases it was released with.
%
%   ringtools_selftest           runs the toolbox's checks on the ringpath,
%                                ringsmooth, focbisect and gridbracket found
%                                on the path: worked examples with their exact
%                                bits, edge cases, refusals by identifier. It
%                                prints a line per case and ends with an
%                                error naming the cases that failed.
%   passed = ringtools_selftest  returns true or false instead of ending
%                                with an error.
%
%   In MATLAB the cases run as a matlab.unittest suite (RingtoolsTest), in
%   Octave one after another. They live in the selftest folder beside this
%   file (in the sources: tests/matlab). The path is left as it was.
%
%   See also RINGPATH, RINGSMOOTH, FOCBISECT, GRIDBRACKET.
  here = fileparts(mfilename('fullpath'));
  folder = fullfile(here, 'selftest');
  if ~exist(folder, 'dir')
    folder = fullfile(fileparts(here), 'tests', 'matlab');  % the source tree
  end
  if ~exist(fullfile(folder, 'ringtools_cases.m'), 'file')
    error('ringtools_selftest:missing', 'the checks are not installed: %s has no ringtools_cases.m', folder);
  end
  old = path();
  restore = onCleanup(@() path(old));
  addpath(folder);
  failed = run_ringtools_suite();
  ok = isempty(failed);
  if ok
    fprintf('ringtools_selftest: every case passed (%s)\n', fileparts(which('ringpath')));
  end
  if nargout > 0
    passed = ok;
  elseif ~ok
    error('ringtools_selftest:failed', 'ringtools_selftest: failed: %s', strjoin(failed, ', '));
  end
end
