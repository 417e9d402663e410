classdef RingtoolsTest < matlab.unittest.TestCase
% RINGTOOLSTEST  The toolbox's checks as a matlab.unittest suite (MATLAB only).
%
%   results = runtests('RingtoolsTest')   with the MEX files on the path
%
%   Each case of ringtools_cases is one test; a case fails when its check
%   throws. Octave has no matlab.unittest: run_ringtools_suite runs the same
%   cases there (and in MATLAB without this class).

  properties (TestParameter)
    name = ringtools_cases('names');
  end

  methods (Test)
    function runCase(testCase, name) %#ok<INUSL>
      cases = ringtools_cases();
      check = cases{strcmp(cases(:, 1), name), 2};
      check();
    end
  end
end
