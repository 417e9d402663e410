function failed = run_ringtools_suite(use_unittest)
% RUN_RINGTOOLS_SUITE  Runs the cases of ringtools_cases in MATLAB or Octave.
%
%   run_ringtools_suite         in MATLAB through matlab.unittest
%                               (runtests('RingtoolsTest')), in Octave case by
%                               case; the MEX files must be on the path
%   run_ringtools_suite(false)  case by case in MATLAB too
%   failed = run_ringtools_suite(...)  names of the failed cases; without an
%                               output, a failure ends with an error
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if nargin < 1
    use_unittest = ~in_octave;
  end
  here = fileparts(mfilename('fullpath'));
  addpath(here);
  failed = {};
  if use_unittest
    results = runtests(fullfile(here, 'RingtoolsTest.m'));
    disp(table(results));
    failed = {results([results.Failed]).Name};
  else
    cases = ringtools_cases();
    for i = 1:size(cases, 1)
      try
        check = cases{i, 2};
        check();
        fprintf('  pass  %s\n', cases{i, 1});
      catch err
        fprintf('  FAIL  %s: %s\n', cases{i, 1}, err.message);
        failed{end + 1} = cases{i, 1}; %#ok<AGROW>
      end
    end
    fprintf('%d of %d cases passed\n', size(cases, 1) - numel(failed), size(cases, 1));
  end
  if nargout == 0
    if ~isempty(failed)
      error('ringtools:suiteFailed', 'failed: %s', strjoin(failed, ', '));
    end
    clear failed;
  end
end
