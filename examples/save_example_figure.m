function file = save_example_figure(f, name)
% SAVE_EXAMPLE_FIGURE  Writes figure f to name.png in the current folder.
%   Octave draws with gnuplot's own PNG terminal (pngcairo), which needs no
%   Ghostscript; Octave's print warns once per session that gs is missing
%   whatever the device, so that warning (print:nogs) is silenced here.
  file = fullfile(pwd, [name '.png']);
  if exist('OCTAVE_VERSION', 'builtin')
    state = warning('query', 'print:nogs');
    warning('off', 'print:nogs');
    print(f, '-dpngcairo', '-r90', file);
    warning(state.state, 'print:nogs');
  else
    print(f, '-dpng', '-r90', file);
  end
  fprintf('wrote %s\n', file);
end
