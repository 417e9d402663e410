function [output, written, varargout] = example_check(name, varargin)
% EXAMPLE_CHECK  Runs an example headless in an empty folder and checks what it leaves behind.
%
%   [output, written] = example_check(name)  runs the example NAME (a script,
%                          or a function without arguments) in an empty
%                          temporary folder; output is what it printed,
%                          written the names of the files it wrote there
%   [output, written, r1, r2, ...] = example_check(name, arg1, ...)  calls
%                          the function NAME with the arguments and returns
%                          its results
%
%   The examples' own tests (the %! blocks at the end of each file, comments
%   in MATLAB; in Octave test NAME, or pkg test ringtools for the package's
%   copies) use it. The folder of the examples is on the path for the run.
%   The call ends with an error naming the example when it changed the
%   graphics toolkit (Octave), the state of any warning, the figures open,
%   the random generator's state, the loaded packages (Octave), the path or
%   the current folder, when it warned, or when a file it wrote is not a
%   PNG image of a drawn figure (10 kB at least). Either way the session is
%   put back as it was (example_session), and the temporary folder is
%   removed with what the example wrote in it.
  here = fileparts(mfilename('fullpath'));
  old_folder = pwd();
  old_path = path();
  work = tempname();
  mkdir(work);
  addpath(here);
  saved = example_session();
  cleanup = onCleanup(@() put_back(old_folder, old_path, work, saved));
  cd(work);
  before = session_state();
  [last_message, last_id] = lastwarn();
  lastwarn('');
  [output, varargout] = run_example(name, varargin, max(nargout - 2, 0));
  [message, id] = lastwarn();
  after = session_state();
  cd(old_folder);
  changed = {};
  for field = fieldnames(before)'
    if ~isequal(before.(field{1}), after.(field{1}))
      changed{end + 1} = field{1}; %#ok<AGROW>
    end
  end
  if ~isempty(changed)
    error('example_check:session', '%s changed the session''s %s', name, strjoin(changed, ', '));
  end
  % lastwarn, not the output: the test runner may silence what warnings print.
  if ~isempty(message)
    error('example_check:warning', '%s warned: %s (%s)', name, message, id);
  end
  lastwarn(last_message, last_id);
  listing = dir(work);
  written = sort({listing(~[listing.isdir]).name});
  written = reshape(written, 1, []);
  for i = 1:numel(written)
    fid = fopen(fullfile(work, written{i}), 'r');
    signature = fread(fid, 8, 'uint8')';
    fclose(fid);
    if ~isequal(signature, [137 80 78 71 13 10 26 10])
      error('example_check:file', '%s wrote %s, which is not a PNG image', name, written{i});
    end
    info = dir(fullfile(work, written{i}));
    if info.bytes < 10000
      error('example_check:file', '%s wrote %s of %d bytes, too few for a drawn figure', name, written{i}, info.bytes);
    end
  end
end

function [text, results] = run_example(name, args, count)
  % In a workspace of its own: a script's variables cannot overwrite the
  % checker's.
  results = cell(1, count);
  if count > 0
    text = evalc('[results{:}] = feval(name, args{:});');
  elseif ~isempty(args)
    text = evalc('feval(name, args{:});');
  else
    text = evalc(name);
  end
end

function s = session_state()
  % What an example must leave as it found it. Warnings by their effective
  % state: a list may drop an entry that only repeats the state of "all".
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  s.folder = pwd();
  s.path = path();
  s.warnings = warning();
  s.figures = findall(0, 'type', 'figure');
  s.generator = rng();
  s.toolkit = '';
  s.packages = {};
  if in_octave
    s.toolkit = graphics_toolkit();
    s.generator = {s.generator, rand('seed'), randn('state')}; %#ok<RAND> the legacy generators too
    listed = pkg('list');
    s.packages = sort(cellfun(@(d) d.name, listed(cellfun(@(d) d.loaded, listed)), 'UniformOutput', false));
  end
  listed = s.warnings;
  ids = {listed.identifier};
  all_state = listed(strcmp(ids, 'all')).state;
  s.warnings = struct('identifier', setdiff(ids, {'all'}), 'state', all_state);
  for i = 1:numel(s.warnings)
    s.warnings(i).state = listed(strcmp(ids, s.warnings(i).identifier)).state;
  end
  s.warnings = {all_state, s.warnings(~strcmp({s.warnings.state}, all_state))};
end

function put_back(folder, old_path, work, saved)
  % After a failed check too: the session as it was, the folder removed.
  cd(folder);
  path(old_path);
  example_session(saved);
  if exist('OCTAVE_VERSION', 'builtin')
    confirm_recursive_rmdir(false, 'local');
  end
  if exist(work, 'dir')
    rmdir(work, 's');
  end
end

%!test
%! % A function that changes nothing and writes nothing: its results.
%! [output, written, u, state] = example_check ('example_draws', 1, 1, 2);
%! assert (output, '');
%! assert (written, cell (1, 0));
%! assert ([u * (2^31 - 1), state], [16807 282475249 282475249]);
%!error <figure changed the session's figures> example_check ('figure', 'visible', 'off');
%!error <changed the session's warnings> example_check ('warning', 'off', 'example_check:fixture');
%!error <changed the session's generator> example_check ('rand', 'state', 5);
%!error <changed the session's folder> example_check ('cd', '..');
%!error <warning warned: a warning \(example_check:fixture\)> example_check ('warning', 'example_check:fixture', 'a warning');
%!error <wrote notes.txt, which is not a PNG image> example_check ('dlmwrite', 'notes.txt', 1);
%!test
%! % A failed check puts the session back for what runs next.
%! figures = findall (0, 'type', 'figure');
%! state = warning ('query', 'example_check:fixture');
%! try
%!   example_check ('eval', 'figure (''visible'', ''off''); warning (''off'', ''example_check:fixture'');');
%! catch
%! end
%! assert (isequal (findall (0, 'type', 'figure'), figures));
%! assert (warning ('query', 'example_check:fixture'), state);
