function test_examples()
  % Every example runs headless: the plotting ones write their figures, the
  % parallel one reproduces one call's results from blocks run on workers;
  % the income-fluctuation one solves the model two ways.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'examples'));
  old = pwd();
  work = tempname();
  mkdir(work);
  cd(work);
  restore = onCleanup(@() cd(old));
  examples = {'seasonal_income', 'policy_step'};
  for i = 1:numel(examples)
    output = evalc(examples{i});
    assert(isempty(strfind(output, 'warning')), '%s warns:\n%s', examples{i}, output);  % e.g. print's Ghostscript warning
    png = [examples{i} '.png'];
    info = dir(png);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write %s', examples{i}, png);
    close all;
  end
  % The income-fluctuation problem on a small grid: time iteration with
  % focbisect agrees with the endogenous grid method, and a grid that stops
  % short of where agents go shows focbisect's clamping as a bias of percents.
  output = evalc('results = income_fluctuation(60);');
  assert(isempty(strfind(output, 'warning')), 'income_fluctuation warns:\n%s', output);
  info = dir('income_fluctuation.png');
  assert(~isempty(info) && info.bytes > 10000, 'income_fluctuation did not write its figure');
  close all;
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
    assert(isempty(strfind(output, 'warning')), '%s warns:\n%s', name{1}, output);
    info = dir([name{1} '.png']);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write its figure', name{1});
    close all;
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
end
