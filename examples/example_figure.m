function f = example_figure(width, height)
% EXAMPLE_FIGURE  An invisible figure for the examples, in MATLAB or Octave.
%   Octave draws it with gnuplot, which works without a display.
  if exist('OCTAVE_VERSION', 'builtin')
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
  f = figure('visible', 'off', 'position', [0 0 width height]);
end
