#!/usr/bin/env bash
# The add-on's folder as tools/assemble_addon.sh completes it, from this
# build's Octave MEX files and help files: every example, the self-test and
# its cases, Contents.m listing the self-test once (run twice), Help pages for
# exactly the functions the folder holds (never build_toolbox) and a
# getting-started page; then ringtools_selftest passes in Octave from that
# folder and leaves the path as it was, and names the cases when one fails.
#   usage: tests/toolbox/test_addon.sh <octave-cli> <dir of the Octave MEX files>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
octave="$1"
mexdir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

addon="$work/ringtools"
mkdir "$addon"
cp "$mexdir"/*.mex "$mexdir"/*.m "$addon/"
bash "$root/tools/assemble_addon.sh" "$addon" >/dev/null
bash "$root/tools/assemble_addon.sh" "$addon" >/dev/null   # a second run changes nothing

for f in "$root"/examples/*.m; do
  [ -f "$addon/examples/$(basename "$f")" ] || fail "the example $(basename "$f") is missing"
done
for f in "$root"/tests/matlab/*.m; do
  [ -f "$addon/selftest/$(basename "$f")" ] || fail "the self-test's $(basename "$f") is missing"
done
[ "$(grep -c '^%   ringtools_selftest - ' "$addon/Contents.m")" = 1 ] || fail "Contents.m does not list ringtools_selftest once"
pages="$(cd "$addon/html" && ls ./*.html | sed 's|^\./||; s|\.html$||' | sort | tr '\n' ' ')"
want="$( (cd "$addon" && ls ./*.m | sed 's|^\./||; s|\.m$||' | grep -v '^Contents$'; echo getting_started; echo index) | sort | tr '\n' ' ')"
[ "$pages" = "$want" ] || fail "Help pages: $pages; expected one per function the folder holds: $want"
grep -q 'ringtools_selftest' "$addon/html/getting_started.html" || fail "the getting-started page does not name the self-test"
grep -q 'income_fluctuation' "$addon/html/getting_started.html" || fail "the getting-started page does not list the examples"

"$octave" --no-gui --no-history --norc --quiet --eval "
  addpath('$addon');
  before = path();
  text = evalc('ringtools_selftest');
  assert(~isempty(strfind(text, 'every case passed')), 'ringtools_selftest: %s', text);
  assert(isequal(path(), before), 'ringtools_selftest changed the path');
  assert(ringtools_selftest() == true, 'ringtools_selftest() is not true');
" >/dev/null || fail "ringtools_selftest does not pass from the add-on's folder"

# A broken installation: the self-test names what failed.
printf 'function varargout = gridbracket(varargin)\n  varargout = {1, 2};\nend\n' >"$work/gridbracket.m"
"$octave" --no-gui --no-history --norc --quiet --eval "
  addpath('$addon'); addpath('$work');
  try
    evalc('ringtools_selftest');
    error('test:noError', 'a wrong gridbracket passed');
  catch err
    assert(strcmp(err.identifier, 'ringtools_selftest:failed') && ~isempty(strfind(err.message, 'gridbracket_worked_example')), ...
           '%s: %s', err.identifier, err.message);
  end
  evalc('ok = ringtools_selftest();');
  assert(ok == false, 'ringtools_selftest() is not false');
" >/dev/null || fail "ringtools_selftest does not fail, naming the case, on a wrong gridbracket"
[ "$failed" = 0 ] && echo "the add-on's folder: examples, self-test, Help pages of the shipped functions; the self-test passes"
exit "$failed"
