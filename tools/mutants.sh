#!/usr/bin/env bash
# Mutation tests of ringpath's exact cuts: each mutant of tools/mutants.tsv
# (a rounding allowance dropped or shrunk, a margin moved by one period at a
# block edge) is applied, one at a time, to a copy of this tree, and the
# quick tests of ringpath are run against it; every mutant must make one of
# them fail. Exit status 1 names the mutants that survived.
#
#   usage: tools/mutants.sh [build-folder]   (default build/mutants)
#
# Everything it makes is in that folder, which it marks as its own
# (.ringtools-mutants) and refuses to use when an unmarked folder is there.
# Cost: one build of ringpath's tests, then one rebuild and run per mutant
# (some 40 s each on 2 cores: about 6 minutes in all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/mutants}"
list="$root/tools/mutants.tsv"
jobs="$(nproc)"

if [ -e "$out" ] && [ ! -e "$out/.ringtools-mutants" ]; then
  echo "mutants.sh: $out exists and was not made by this script; give another folder" >&2
  exit 2
fi
mkdir -p "$out"
touch "$out/.ringtools-mutants"
tree="$out/tree"
mkdir -p "$tree"
# The tree as it stands, uncommitted changes included (tracked and new files).
(cd "$root" && git ls-files -co --exclude-standard -z | grep -zv '^build/' | tar --null -T - -cf -) | tar -xf - -C "$tree"

cmake -S "$tree" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGTOOLS_TESTS=ON -DRINGTOOLS_OCTAVE=OFF \
  -DRINGTOOLS_MATLAB=OFF -DRINGTOOLS_NO_OCTAVE_TESTS=ON -DRINGTOOLS_RELIABILITY_TESTS=OFF \
  -DRINGTOOLS_PYTHON_TESTS=OFF -DRINGTOOLS_BENCH=OFF >"$out/configure.log"
# The search's tests (tests/ringpath/search_test.cpp, fastpath_test.cpp): every mutant below
# is in the search, and rebuilding one program keeps a mutant to some 40 s on 2 cores.
targets=(ringpath_fastpath_tests)
run_tests() {
  cmake --build "$out/build" -j "$jobs" --target "${targets[@]}" >"$out/build.log" 2>&1 || return 2
  local t
  for t in "${targets[@]}"; do
    GTEST_BRIEF=1 GTEST_FAIL_FAST=1 "$out/build/tests/ringpath/$t" >"$out/run-$t.log" 2>&1 || return 1
  done
  return 0
}
if ! run_tests; then
  echo "mutants.sh: the unmutated tree fails its tests (see $out)" >&2
  exit 2
fi

survived=0
count=0
while IFS=$'\t' read -r file from to what; do
  case "$file" in '' | '#'*) continue ;; esac
  count=$((count + 1))
  cp "$tree/$file" "$out/original"
  if ! /usr/bin/python3 - "$tree/$file" "$from" "$to" <<'PY'; then
import sys
path, old, new = sys.argv[1:4]
text = open(path).read()
if text.count(old) != 1:
    sys.exit(1)
open(path, "w").write(text.replace(old, new))
PY
    echo "mutant $count ($what): its text is not found exactly once in $file" >&2
    survived=$((survived + 1))
    continue
  fi
  set +e
  run_tests
  status=$?
  set -e
  cp "$out/original" "$tree/$file"
  touch "$tree/$file"
  case $status in
    1) echo "killed   $count: $what" ;;
    2) echo "killed   $count: $what (does not build)" ;;
    *) echo "SURVIVED $count: $what ($file)"; survived=$((survived + 1)) ;;
  esac
done <"$list"
run_tests >/dev/null || true  # leave the copy built as it stands
echo "$((count - survived)) of $count mutants killed"
[ "$survived" -eq 0 ]
