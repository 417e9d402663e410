function test_examples()
  % Every example runs headless: the plotting ones write their figures, the
  % parallel one reproduces one call's results from blocks run on workers;
  % the income-fluctuation one solves the model two ways. Each leaves the
  % session as it found it: graphics toolkit, warnings, figures, the random
  % generator. Their random inputs are the examples' own (example_draws),
  % the same in MATLAB and Octave.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'examples'));
  old = pwd();
  work = tempname();
  mkdir(work);
  cd(work);
  restore = onCleanup(@() cd(old));
  % A session not at its defaults, as a user's may be.
  warning('on', 'Octave:gnuplot-graphics');
  warning('on', 'print:nogs');
  warning('error', 'ringpath:noStart');
  rand('seed', 5); %#ok<RAND>
  quiet = warning('off', 'Octave:gnuplot-graphics');
  mine = figure('visible', 'off');               % the user's own figure stays open
  warning(quiet);
  session = session_state();
  examples = {'seasonal_income', 'policy_step'};
  for i = 1:numel(examples)
    output = evalc(examples{i});
    expect_session(session, examples{i});
    assert(isempty(strfind(output, 'warning')), '%s warns:\n%s', examples{i}, output);  % e.g. print's Ghostscript warning
    png = [examples{i} '.png'];
    info = dir(png);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write %s', examples{i}, png);
  end
  % The income-fluctuation problem on a small grid: time iteration with
  % focbisect agrees with the endogenous grid method, and a grid that stops
  % short of where agents go shows focbisect's clamping as a bias of percents.
  output = evalc('results = income_fluctuation(60);');
  expect_session(session, 'income_fluctuation');
  assert(isempty(strfind(output, 'warning')), 'income_fluctuation warns:\n%s', output);
  info = dir('income_fluctuation.png');
  assert(~isempty(info) && info.bytes > 10000, 'income_fluctuation did not write its figure');
  assert(numel(results) == 2, 'income_fluctuation: two economies');
  for e = 1:2
    r = results(e);
    assert(all(r.iterations > 10 & r.iterations < 5000), '%s: iterations %s', r.economy, mat2str(r.iterations));
    assert(r.difference < 1e-3, '%s: time iteration and endogenous grids differ by %g', r.economy, r.difference);
    assert(r.short_bias > 0.005 && r.short_bias < 0.1, '%s: bias on the short grid %g', r.economy, r.short_bias);
    assert(r.reach > 1 && r.reach < 60, '%s: agents reach %g', r.economy, r.reach);
  end
  for part = {'two income states, 60 grid points', 'five income states', 'time iteration (focbisect):', ...
              'endogenous grid method:', 'largest policy difference:', 'largest bias'}
    assert(~isempty(strfind(output, part{1})), 'income_fluctuation does not print "%s"', part{1});
  end
  % The figures on the functions' limits draw, and give the numbers the help
  % texts quote (the help's recipe for the units is the example's).
  for name = {'income_units', 'ringsmooth_horizon', 'ringpath_horizon'}
    output = evalc(name{1});
    expect_session(session, name{1});
    assert(isempty(strfind(output, 'warning')), '%s warns:\n%s', name{1}, output);
    info = dir([name{1} '.png']);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write its figure', name{1});
  end
  ringpath_help = get_help_text('ringpath');
  counts = income_units([1e-7 10^-3.5 1 1e7 1e8]);
  stated = regexp(ringpath_help, 's = 1e8 changed (\d+) profiles and gave (\d+) warnings; s = 1e-7 changed\s+%?\s*(\d+)', 'tokens', 'once');
  assert(numel(stated) == 3, 'help ringpath no longer states the units figures');
  stated = str2double(stated(:)');
  assert(isequal([counts(5).changed counts(5).no_start counts(1).changed], stated), ...
         'help ringpath says %s for the units, the recipe gives %d, %d, %d', mat2str(stated), ...
         counts(5).changed, counts(5).no_start, counts(1).changed);
  assert(counts(1).no_start == 0 && all([counts(2:4).changed] == 0 & [counts(2:4).no_start] == 0), ...
         'help ringpath: plans change between 10^-3.5 and 10^7');
  gap = ringpath_horizon([700 1000 1500]);
  assert(gap(1) < 1e-12 && round(1000 * gap(2)) / 10 == 3.2 && round(1000 * gap(3)) / 10 == 3.9, ...
         'ringpath''s Euler gap is %s, not the help''s 1e-12, 3.2%% and 3.9%%', mat2str(gap, 3));
  shortfall = ringsmooth_horizon(1460, [1.0002 1.001 1.01]);
  assert(round(100 * shortfall(1)) == 28 && round(100 * shortfall(2)) == 18 && shortfall(3) < 1e-4, ...
         'ringsmooth''s shortfall at n = 1460 is %s, not the help''s 28%%, 18%% and < 0.01%%', mat2str(shortfall, 3));

  % The parallel example checks its own results against one call.
  output = evalc('parallel_columns');
  assert(~isempty(strfind(output, 'same results as one call: true')), 'parallel_columns: %s', output);
  expect_session(session, 'parallel_columns');
  close(mine);

  % The examples' draws: the minimal standard generator's known values, and
  % a draw continued from a state is the rest of one longer draw.
  [u, state] = example_draws(1, 1, 3);
  assert(isequal(u * (2^31 - 1), [16807 282475249 1622650073]) && state == 1622650073, ...
         'example_draws(1, 1, 3) = %s', mat2str(u * (2^31 - 1)));
  [whole, last] = example_draws(42, 3, 700);
  [first, state] = example_draws(42, 3, 300);
  [rest, state] = example_draws(state, 3, 400);
  assert(isequal(whole, [first rest]) && state == last, 'example_draws does not continue from its state');
end

function s = session_state()
  % What an example must not change. Warnings by their effective state:
  % Octave may drop an entry that only repeats the state of "all".
  s.toolkit = graphics_toolkit();
  s.warnings = warning_states({'Octave:gnuplot-graphics', 'print:nogs', 'ringpath:noStart'});
  s.figures = findall(0, 'type', 'figure');
  s.generator = rng();
  s.rand = rand('seed'); %#ok<RAND>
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
    assert(isequal(after.(field{1}), before.(field{1})), '%s changed the session''s %s', name, field{1});
  end
end
