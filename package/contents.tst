% The tests of the package's Contents.m: tools/make-package.sh appends the
% %! lines below to it, after a blank line (so that help Contents shows the
% listing alone), and pkg test ringtools runs them.

%!test
%! % The package's Contents.m lists exactly the functions the package puts
%! % on the path.
%! l = pkg ('list', 'ringtools');
%! text = fileread (fullfile (l{1}.dir, 'Contents.m'));
%! listed = regexp (text, '^%\s+(\w+)\s+- ', 'tokens', 'lineanchors');
%! listed = sort (cellfun (@(t) t{1}, listed, 'UniformOutput', false));
%! roots = unique ({l{1}.dir, l{1}.archprefix});
%! folders = strsplit (path (), pathsep ());
%! folders = folders(cellfun (@(f) any (cellfun (@(r) strncmp (f, r, numel (r)), roots)), folders));
%! assert (! isempty (folders), 'pkg test loads the package: its folders are on the path');
%! names = {};
%! for f = folders
%!   files = [dir(fullfile (f{1}, '*.m')); dir(fullfile (f{1}, ['*.' mexext()]))];
%!   [~, base] = cellfun (@fileparts, {files.name}, 'UniformOutput', false);
%!   names = [names, base];
%! end
%! names = setdiff (names, {'Contents', 'PKG_ADD', 'PKG_DEL'});
%! assert (listed, names);
%!test
%! % help Contents shows the listing, not these tests.
%! l = pkg ('list', 'ringtools');
%! text = get_help_text (fullfile (l{1}.dir, 'Contents.m'));
%! assert (strncmp (text, ' RINGTOOLS', 10));
%! assert (isempty (strfind (text, '%!')));
