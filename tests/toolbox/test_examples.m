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
    text = evalc(examples{i});
    assert(isempty(strfind(text, 'warning')), '%s warns:\n%s', examples{i}, text);  % e.g. print's Ghostscript warning
    png = [examples{i} '.png'];
    info = dir(png);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write %s', examples{i}, png);
    close all;
  end
  % The income-fluctuation problem on a small grid: time iteration with
  % focbisect agrees with the endogenous grid method, and a grid that stops
  % short of where agents go shows focbisect's clamping as a bias of percents.
  text = evalc('results = income_fluctuation(60);');
  assert(isempty(strfind(text, 'warning')), 'income_fluctuation warns:\n%s', text);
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
    assert(~isempty(strfind(text, part{1})), 'income_fluctuation does not print "%s"', part{1});
  end
  % The parallel example checks its own results against one call.
  text = evalc('parallel_columns');
  assert(~isempty(strfind(text, 'same results as one call: true')), 'parallel_columns: %s', text);
end
