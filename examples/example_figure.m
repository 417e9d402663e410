function f = example_figure(width, height)
% EXAMPLE_FIGURE  An invisible figure for the examples, in MATLAB or Octave.
%   Octave draws it with gnuplot, which works without a display.
  if exist('OCTAVE_VERSION', 'builtin')
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
  f = figure('visible', 'off', 'position', [0 0 width height]);
end

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Invisible, of the size asked for, drawn by gnuplot without a display;
%! % its warning about gnuplot silenced (example_session puts both back).
%! saved = example_session ();
%! cleanup = onCleanup (@() example_session (saved));
%! f = example_figure (640, 360);
%! assert (get (f, 'visible'), 'off');
%! assert (get (f, 'position')(3:4), [640 360]);
%! assert (graphics_toolkit (f), 'gnuplot');
%! assert (warning ('query', 'Octave:gnuplot-graphics').state, 'off');
