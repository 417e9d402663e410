function file = package_mltbx(folder, version, out)
% PACKAGE_MLTBX  A .mltbx toolbox file of folder: every platform's MEX files, help, examples, self-test and Help pages.
%
%   file = package_mltbx('dist/ringtools', '0.1.0', 'dist/ringtools-0.1.0.mltbx')
%
%   Used by .github/workflows/matlab.yml (MATLAB R2023a or later).
  % The Help browser's search database of the html pages, where this
  % release can build one (builddocsearchdb).
  if exist('builddocsearchdb') == 2 %#ok<EXIST>
    builddocsearchdb(fullfile(folder, 'html'));
  end
  opts = matlab.addons.toolbox.ToolboxOptions(folder, 'ringtools-5d0c8f0e-2a71-4c55-9d1b-6b3f0c7e9a14');
  opts.ToolboxName = 'ringtools';
  opts.ToolboxVersion = version;
  opts.Summary = 'Compiled functions for consumption and saving with a repeating income profile.';
  opts.Description = ['ringpath, ringsmooth, focbisect and gridbracket: MEX files for Windows, ' ...
                      'Linux and macOS (Intel and Apple silicon), exact to the last bit.'];
  opts.AuthorName = 'The ringtools developers';
  opts.MinimumMatlabRelease = 'R2021a';
  opts.SupportedPlatforms.Win64 = true;
  opts.SupportedPlatforms.Glnxa64 = true;
  opts.SupportedPlatforms.Maci64 = true;
  opts.SupportedPlatforms.MatlabOnline = false;
  opts.ToolboxMatlabPath = {folder};
  opts.OutputFile = out;
  matlab.addons.toolbox.packageToolbox(opts);
  file = out;
  fprintf('wrote %s\n', file);
end
