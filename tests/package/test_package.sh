#!/usr/bin/env bash
# Builds the Octave package tarball, installs it with `pkg install -local` in a
# clean Octave that has its own HOME, prefix, local and global package lists
# (all inside one temporary folder), and checks every function, its help and
# its built-in tests, `pkg describe`, `news` and `citation` after `pkg load`.
# Nothing outside that folder is read or written: as root too, no package of
# the user's and neither of the user's lists is touched
# (tests/package/test_package_isolation.sh shows it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/package/packaged_octave.sh
. "$root/tests/package/packaged_octave.sh"
# RINGTOOLS_THREADS=1 in pkg install's environment builds the threaded variant.
make -n -C "$work/out/ringtools/src" RINGTOOLS_THREADS=1 > "$work/threaded.txt"
make -n -C "$work/out/ringtools/src" > "$work/plain.txt"
grep -q -- '-DRINGTOOLS_THREADS=1 -pthread' "$work/threaded.txt" \
  || { echo "FAIL: the package Makefile ignores RINGTOOLS_THREADS=1"; exit 1; }
if grep -q -- '-DRINGTOOLS_THREADS' "$work/plain.txt"; then
  echo "FAIL: the package Makefile builds threads by default"; exit 1
fi
packaged_octave "
  addpath('$root/tests/package');
  check_installed_package('$work/prefix');
"
