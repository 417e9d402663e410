function rows = refusal_rows(file, side)
  % The rows of a plug-in's refusal file (tests/<plugin>/refusals.tsv) that
  % the given side ('octave' or 'cpp') runs: those marked both or side. A line
  % is: case, side, identifier, message, separated by tabs; an empty message
  % means only the identifier is checked; '#' starts a comment line. A
  % malformed line or a case listed twice is an error, as in the C++ reader
  % (tests/refusals.hpp), so that both hosts read the same list.
  lines = regexp(fileread(file), '\r?\n', 'split');
  rows = struct('name', {}, 'id', {}, 'message', {});
  names = {};
  for i = 1:numel(lines)
    line = lines{i};
    if isempty(line) || line(1) == '#'
      continue;
    end
    f = regexp(line, '\t', 'split');  % unlike strsplit, keeps an empty last field
    if numel(f) == 3
      f{4} = '';
    end
    ok = numel(f) == 4 && ~isempty(f{1}) && any(strcmp(f{2}, {'both', 'cpp', 'octave'})) && any(f{3} == ':');
    assert(ok, '%s:%d: expected case, side (both, cpp or octave), identifier and message separated by tabs: %s', ...
           file, i, line);
    assert(~any(strcmp(f{1}, names)), '%s:%d: case "%s" is listed twice', file, i, f{1});
    names{end + 1} = f{1};
    if any(strcmp(f{2}, {'both', side}))
      rows(end + 1) = struct('name', f{1}, 'id', f{3}, 'message', f{4});
    end
  end
end
