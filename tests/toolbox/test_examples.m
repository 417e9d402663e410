function test_examples()
  % Every example runs headless: the plotting ones write their figures, the
  % parallel one reproduces one call's results from blocks run on workers.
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
    evalc(examples{i});
    png = [examples{i} '.png'];
    info = dir(png);
    assert(~isempty(info) && info.bytes > 10000, '%s did not write %s', examples{i}, png);
    close all;
  end
  % The parallel example checks its own results against one call.
  text = evalc('parallel_columns');
  assert(~isempty(strfind(text, 'same results as one call: true')), 'parallel_columns: %s', text);
end
