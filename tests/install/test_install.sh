#!/usr/bin/env bash
# The installed folder works on its own: `cmake --install` into a temporary
# prefix; then, in Octave with only that folder on the path, each function is
# the installed MEX file, has its help (and a Help browser page) and answers;
# and build_toolbox there rebuilds the four MEX files from the sources
# installed beside it.
#   usage: tests/install/test_install.sh <cmake> <build-dir> <octave-cli>
set -euo pipefail
cmake="$1" build="$2" octave="$3"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
"$cmake" --install "$build" --prefix "$t/prefix" >/dev/null
# The installed MEX files are stripped (no debug sections, no symbol table),
# unless the build asked for them as they are.
if command -v readelf >/dev/null && grep -q '^RINGTOOLS_INSTALL_STRIP:BOOL=ON' "$build/CMakeCache.txt"; then
  for f in "$t"/prefix/ringtools/toolbox/*.mex; do
    if readelf -S "$f" | grep -Eq '\.debug_info|\.symtab'; then
      echo "FAIL: $f is installed with debug information or a symbol table"; exit 1
    fi
  done
fi
# Contents.m lists only functions the folder holds (here build_toolbox too).
for name in $(sed -n 's/^%   \([a-z_]*\) *- .*/\1/p' "$t/prefix/ringtools/toolbox/Contents.m"); do
  [ -e "$t/prefix/ringtools/toolbox/$name.m" ] || { echo "FAIL: Contents.m lists $name, which is not installed"; exit 1; }
done
grep -q 'build_toolbox *-' "$t/prefix/ringtools/toolbox/Contents.m" || { echo "FAIL: the installed Contents.m leaves out build_toolbox"; exit 1; }
# MATLAB's Help browser pages beside the help files (info.xml names html/)
for f in info.xml html/helptoc.xml html/index.html html/ringpath.html html/ringsmooth.html html/focbisect.html \
         html/gridbracket.html; do
  test -s "$t/prefix/ringtools/toolbox/$f" || { echo "the installed toolbox folder lacks $f"; exit 1; }
done
cd "$t"
"$octave" --no-gui --no-history --norc --quiet --eval "
  folder = '$t/prefix/ringtools/toolbox';
  addpath(folder);
  names = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  for i = 1:numel(names)
    assert(strcmp(which(names{i}), fullfile(folder, [names{i} '.mex'])), '%s is not the installed MEX file: %s', names{i}, which(names{i}));
    text = help(names{i});
    assert(strncmp(strtrim(text), upper(names{i}), numel(names{i})), 'help %s: %s', names{i}, text);
  end
  assert(strncmp(strtrim(help('Contents')), 'RINGTOOLS', 9), 'help Contents');
  [idx, w] = gridbracket([0.5 2.5], [0 1 2 3]);
  assert(isequal(idx, [1 3]) && isequal(w, [0.5 0.5]), 'gridbracket from the installed folder');
  built = build_toolbox('$t/rebuilt');
  assert(numel(built) == 4 && all(cellfun(@(f) exist(f, 'file') == 3, built)), 'build_toolbox in the installed folder');
  rmpath(folder);
  addpath('$t/rebuilt');
  [idx, w] = gridbracket([0.5 2.5], [0 1 2 3]);
  assert(isequal(idx, [1 3]) && isequal(w, [0.5 0.5]), 'gridbracket rebuilt from the installed sources');
  disp('installed folder: MEX files, help, and a rebuild from its sources');
" 
