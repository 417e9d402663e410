#!/usr/bin/env bash
# tools/check_symbols.sh on a sample: small shared objects built here that need
# a newer libm (pow@GLIBC_2.29, as this machine's compiler links it), the
# same code bound to the oldest pow (so it needs nothing newer than
# GLIBC_2.2.5), and nothing versioned at all; each is passed or failed as
# its row says, and the failure names the symbol. Then the Octave MEX files
# of this build in report mode: what they need is printed, never failed
# (they are built for this machine, not shipped).
#   usage: tests/ci/test_check_symbols.sh <dir of the Octave MEX files>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/tools/check_symbols.sh"
mexdir="${1:-$root/build/mex}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

cat >"$work/uses_pow.c" <<'C'
#include <math.h>
double power_of(double x, double y) { return pow(x, y); }
C
cat >"$work/old_pow.c" <<'C'
#include <math.h>
__asm__(".symver pow,pow@GLIBC_2.2.5");
double power_of(double x, double y) { return pow(x, y); }
C
cat >"$work/plain.c" <<'C'
double twice(double x) { return x + x; }
C
cc -shared -fPIC -O1 -o "$work/uses_pow.so" "$work/uses_pow.c" -lm
cc -shared -fPIC -O1 -o "$work/plain.so" "$work/plain.c"
old_pow=1
cc -shared -fPIC -O1 -o "$work/old_pow.so" "$work/old_pow.c" -lm 2>/dev/null || old_pow=0
# Below glibc 2.29 pow has no newer version to need: that row proves nothing there.
glibc="$(getconf GNU_LIBC_VERSION | sed 's/glibc //')"
new_libm=1
[ "$(printf '%s\n%s\n' "$glibc" 2.29 | sort -V | head -n 1)" = 2.29 ] || new_libm=0

#  file          MAX_GLIBC  report  exit  output has
rows="uses_pow.so   2.17       no      1     pow needs GLIBC_2.29
      uses_pow.so   2.29       no      0     ok:
      uses_pow.so   2.17       yes     0     report:
      old_pow.so    2.17       no      0     ok:
      plain.so      2.17       no      0     no versioned symbol"
while read -r file limit report want text; do
  case "$file" in
    uses_pow.so) [ "$new_libm" = 1 ] || continue ;;
    old_pow.so) [ "$old_pow" = 1 ] || { echo "skipped: this compiler cannot bind pow@GLIBC_2.2.5"; continue; } ;;
  esac
  args=()
  [ "$report" = yes ] && args=(--report)
  got=0
  out="$(MAX_GLIBC="$limit" bash "$check" "${args[@]}" "$work/$file")" || got=$?
  if [ "$got" = "$want" ] && [[ "$out" == *"$text"* ]]; then
    echo "ok: $file, GLIBC at most $limit, report $report: exit $got"
  else
    echo "FAIL: $file, GLIBC at most $limit, report $report: exit $got (expected $want), output:"
    echo "$out"
    failed=1
  fi
done <<<"$rows"
# A missing file is a failure, and so is no file at all.
if bash "$check" "$work/missing.so" >/dev/null; then echo "FAIL: a missing file passes"; failed=1; fi
if bash "$check" 2>/dev/null; then echo "FAIL: no file passes"; failed=1; fi

# The Octave build, in report mode.
shopt -s nullglob
mex=("$mexdir"/*.mex)
if [ ${#mex[@]} = 0 ]; then
  echo "FAIL: no MEX files in $mexdir"
  failed=1
else
  bash "$check" --report "${mex[@]}" || { echo "FAIL: report mode failed"; failed=1; }
fi
exit "$failed"
