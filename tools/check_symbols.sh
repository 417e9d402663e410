#!/usr/bin/env bash
# Whether Linux MEX files load on the oldest systems the toolbox is for:
# MATLAB R2021a's platforms (RHEL 7 and 8, glibc 2.17 and up) and R2021a's
# own libstdc++, which MATLAB loads before the system's. R2021a supports
# GCC 8 and ships its libstdc++.so.6.0.25: GLIBCXX_3.4.25, CXXABI_1.3.11,
# GCC_7.0.0 (libgcc_s) at the most. Each file's needed symbol versions
# (objdump -T) are compared with those limits; the symbols that need a newer
# one are named.
#   usage: tools/check_symbols.sh [--report] file...
#   --report  says the same but always exits 0 (for files not meant to ship,
#             such as the Octave build of this machine)
# Limits can be moved with MAX_GLIBC, MAX_GLIBCXX, MAX_CXXABI, MAX_GCC.
# Exit status: 0 all files within the limits, 1 a file needs more, 2 usage.
set -euo pipefail
report=0
if [ "${1:-}" = --report ]; then report=1; shift; fi
if [ $# = 0 ]; then
  echo "usage: tools/check_symbols.sh [--report] file..." >&2
  exit 2
fi
command -v objdump >/dev/null || { echo "objdump is missing (Debian package binutils)" >&2; exit 2; }
declare -A max=([GLIBC]="${MAX_GLIBC:-2.17}" [GLIBCXX]="${MAX_GLIBCXX:-3.4.25}"
                [CXXABI]="${MAX_CXXABI:-1.3.11}" [GCC]="${MAX_GCC:-7.0.0}")
# newer a b: whether version a is newer than b.
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }

status=0
for file in "$@"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: $file: no such file"
    status=1
    continue
  fi
  # "(GLIBC_2.29) pow" for every undefined, versioned symbol.
  needs="$(objdump -T "$file" | sed -n 's/.*\*UND\*.*(\(\(GLIBC\|GLIBCXX\|CXXABI\|GCC\)_[0-9.]*\)) *\([^ ]*\)$/\1 \3/p')"
  over=""
  newest=""
  for family in GLIBC GLIBCXX CXXABI GCC; do
    top="$(printf '%s\n' "$needs" | sed -n "s/^${family}_\([0-9.]*\) .*/\1/p" | sort -Vu | tail -n 1)"
    [ -n "$top" ] || continue
    newest="$newest ${family}_$top"
    while read -r version symbol; do
      [ -n "$version" ] || continue
      if newer "${version#"${family}"_}" "${max[$family]}"; then
        over="$over
    $symbol needs $version (at most ${family}_${max[$family]})"
      fi
    done < <(printf '%s\n' "$needs" | grep "^${family}_[0-9]" || true)
  done
  if [ -z "$over" ]; then
    echo "ok: $file needs at most${newest:- no versioned symbol}"
  else
    echo "$([ "$report" = 1 ] && echo "report" || echo "FAIL"): $file needs symbols newer than R2021a's platforms have:$over"
    status=1
  fi
done
[ "$report" = 1 ] && exit 0
exit "$status"
