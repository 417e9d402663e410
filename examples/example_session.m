function saved = example_session(saved)
% EXAMPLE_SESSION  What an example changes in the session, saved and put back.
%
%   saved = example_session()  notes the graphics toolkit (Octave), the state
%                              of every warning, the figures open and the
%                              random generator's state (rng where it exists)
%   example_session(saved)     puts them back and closes the figures the
%                              example opened
%
%   A function example restores through onCleanup, so an error or Ctrl-C
%   does it too:
%     saved = example_session();
%     cleanup = onCleanup(@() example_session(saved));
%   a script example calls example_session(saved) at its end.
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if nargin == 0
    saved.warnings = warning();
    saved.figures = findall(0, 'type', 'figure');
    saved.toolkit = '';
    if in_octave
      saved.toolkit = graphics_toolkit();
    end
    if exist('rng') ~= 0 %#ok<EXIST> a function file in Octave, a built-in in MATLAB
      saved.generator = rng();
    else
      saved.generator = {rand('state'), randn('state')}; %#ok<RAND>
    end
    return;
  end
  open_now = findall(0, 'type', 'figure');
  % Compared one by one: MATLAB's figures are objects, which setdiff cannot sort.
  opened = open_now(~arrayfun(@(h) any(h == saved.figures), open_now));
  if ~isempty(opened)
    close(opened);
  end
  if in_octave && ~strcmp(graphics_toolkit(), saved.toolkit)
    graphics_toolkit(saved.toolkit);
  end
  % Warnings the example set that the saved list does not name go back to
  % the state of "all" first: restoring the list alone would leave them.
  listed = warning();
  named = {saved.warnings.identifier};
  all_state = saved.warnings(strcmp(named, 'all')).state;
  for id = setdiff({listed.identifier}, named)
    warning(all_state, id{1});
  end
  warning(saved.warnings);
  if iscell(saved.generator)
    rand('state', saved.generator{1}); %#ok<RAND>
    randn('state', saved.generator{2}); %#ok<RAND>
  else
    rng(saved.generator);
  end
end

%!test
%! % What an example changes is put back: the figures it opened closed (one
%! % open before stays), every warning's state (those it named and those it
%! % did not), the generators. (Headless Octave has the gnuplot toolkit only.)
%! warning ('off', 'Octave:gnuplot-graphics', 'local');
%! open = findall (0, 'type', 'figure');
%! mine = figure ('visible', 'off');
%! cleanup = onCleanup (@() close (mine));
%! % example_session:never stands for the state of "all".
%! ids = {'example_session:never', 'example_session:named', 'example_session:unnamed', 'Octave:divide-by-zero'};
%! warning ('error', 'example_session:named');
%! states = cellfun (@(id) warning ('query', id).state, ids, 'UniformOutput', false);
%! generator = rng ();
%! saved = example_session ();
%! figure ('visible', 'off');
%! figure ('visible', 'off');
%! warning ('off', 'all');
%! warning ('error', 'example_session:unnamed');
%! rand ('state', 3);
%! randn ('state', 4);
%! rand (2);
%! example_session (saved);
%! assert (sort (findall (0, 'type', 'figure')), sort ([open; mine]));
%! assert (cellfun (@(id) warning ('query', id).state, ids, 'UniformOutput', false), states);
%! assert (isequal (rng (), generator));
%! warning (states{2}, 'example_session:named');
