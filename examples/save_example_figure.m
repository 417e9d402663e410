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

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % name.png in the current folder, the figure's size in pixels, its name
%! % printed; the warning about Ghostscript left as it was.
%! saved = example_session ();
%! old = pwd ();
%! old_path = addpath (fileparts (which ('save_example_figure')));
%! work = tempname ();
%! mkdir (work);
%! unwind_protect
%!   cd (work);
%!   warning ('error', 'print:nogs');
%!   f = example_figure (400, 300);
%!   plot (1:3);
%!   output = evalc ('file = save_example_figure (f, ''saved'');');
%!   assert (file, fullfile (pwd (), 'saved.png'));
%!   assert (output, sprintf ('wrote %s\n', file));
%!   fid = fopen (file, 'r');
%!   header = fread (fid, 24, 'uint8')';
%!   fclose (fid);
%!   assert (header(1:8), [137 80 78 71 13 10 26 10]);           % PNG
%!   assert ([header(17:20); header(21:24)] * 256 .^ (3:-1:0)', [400; 300]);
%!   assert (warning ('query', 'print:nogs').state, 'error');
%! unwind_protect_cleanup
%!   cd (old);
%!   path (old_path);
%!   example_session (saved);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (work, 's');
%! end_unwind_protect
