function test_examples()
  % Every example file carries its own tests (its %! blocks, which pkg test
  % runs on the package's copies): the examples run headless through
  % example_check, write their figures, give the numbers the help texts and
  % docs/examples.md quote and leave the session as they found it; the
  % helpers do what the examples rely on. Here they run from the sources,
  % in a session not at its defaults, as a user's may be, which they must
  % leave as it was too.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  folder = fullfile(root, 'examples');
  addpath(folder);
  old = pwd();
  restore = onCleanup(@() cd(old));
  warning('on', 'Octave:gnuplot-graphics');
  warning('on', 'print:nogs');
  warning('error', 'ringpath:noStart');
  rand('seed', 5); %#ok<RAND>
  quiet = warning('off', 'Octave:gnuplot-graphics');
  mine = figure('visible', 'off');               % the user's own figure stays open
  warning(quiet);
  session = session_state();
  files = dir(fullfile(folder, '*.m'));
  for i = 1:numel(files)
    [ok, total, ~, ~, ~, skipped] = test(fullfile(folder, files(i).name), 'quiet', stdout);
    assert(total > 0, '%s has no tests: pkg test would count it as a file without tests', files(i).name);
    assert(ok == total, '%s: %d of %d tests passed', files(i).name, ok, total);
    % The drawing tests run where gnuplot is (here it must be), skipped elsewhere.
    assert(skipped == 0, '%s: %d tests skipped: is gnuplot installed?', files(i).name, skipped);
    expect_session(session, files(i).name);
  end

  % docs/examples.md quotes what seasonal_income prints.
  output = example_check('seasonal_income');
  page = fileread(fullfile(root, 'docs', 'examples.md'));
  lines = regexp(output, '^(borrowing-limited plan|smooth path)[^\n]*', 'match', 'lineanchors');
  assert(numel(lines) == 2, 'seasonal_income prints:\n%s', output);
  for i = 1:numel(lines)
    assert(~isempty(strfind(page, lines{i})), 'docs/examples.md does not show "%s"', lines{i});
  end

  % docs/examples.md quotes income_fluctuation's results on its own grids of
  % 800 points (4.6 s here, 2026-12-31; the example's tests use 60 points).
  output = example_check('income_fluctuation');
  page = regexprep(page, '\s+', ' ');
  short = @(x) regexprep(sprintf('%.2g', x), 'e([-+])0', 'e$1');   % 9.2e-6, as the page writes it
  number = @(pattern) cellfun(@(t) str2double(t{1}), regexp(output, pattern, 'tokens'));
  difference = number('largest policy difference:\s+(\S+)');
  bias = number('largest bias (\S+)%');
  assert(numel(difference) == 2 && numel(bias) == 2, 'income_fluctuation prints:\n%s', output);
  for stated = {sprintf('differ by at most %s (two states) and %s (five states)', short(difference(1)), short(difference(2))), ...
                sprintf('biased by up to %s%% (two states) and %s%% (five states)', short(bias(1)), short(bias(2)))}
    assert(~isempty(strfind(page, stated{1})), 'docs/examples.md does not say "%s"', stated{1});
  end
  close(mine);
end

function s = session_state()
  % What an example's tests must not change. Warnings by their effective
  % state: Octave may drop an entry that only repeats the state of "all".
  s.toolkit = graphics_toolkit();
  s.warnings = warning_states({'Octave:gnuplot-graphics', 'print:nogs', 'ringpath:noStart'});
  s.figures = findall(0, 'type', 'figure');
  s.generator = rng();
  s.rand = rand('seed'); %#ok<RAND>
  s.folder = pwd();
  listed = pkg('list');
  s.packages = sort(cellfun(@(d) d.name, listed(cellfun(@(d) d.loaded, listed)), 'UniformOutput', false));
end

function states = warning_states(ids)
  listed = warning();
  ids = unique([ids, {listed.identifier}]);
  states = struct('id', ids, 'state', '');
  for i = 1:numel(ids)
    states(i).state = warning('query', ids{i}).state;
  end
end

function expect_session(before, name)
  after = session_state();
  after.warnings = warning_states({before.warnings.id});
  for field = fieldnames(before)'
    assert(isequal(after.(field{1}), before.(field{1})), 'the tests of %s changed the session''s %s', name, field{1});
  end
end
