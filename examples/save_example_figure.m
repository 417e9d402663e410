function file = save_example_figure(f, name)
% SAVE_EXAMPLE_FIGURE  Writes figure f to name.png in the current folder.
  file = fullfile(pwd, [name '.png']);
  if exist('OCTAVE_VERSION', 'builtin')
    print(f, '-dpngcairo', '-r90', file);
  else
    print(f, '-dpng', '-r90', file);
  end
  fprintf('wrote %s\n', file);
end
