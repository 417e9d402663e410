#!/usr/bin/env bash
# Builds the gateways and the bit check (tests/consistency) with several
# compilers and flags, each serial and threaded, and shows that every build
# ends every call of the check as it states (succeeds or is refused) with the
# same refusal identifiers, warnings, printed text, result sizes and result
# bits. Each build is a compilers-* preset of CMakePresets.json.
#   usage: tools/compilers.sh [work-dir] [all]
# By default g++ and clang++ at -O2, serial and threaded (cheap, run by the
# tests); with "all" also -O0 and -march=native, where fused multiply-add
# would change the last bit if contraction were allowed, and a control build
# that allows it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/compilers}"
mode="${2:-quick}"
mkdir -p "$work"
status=0

builds=(gcc clang gcc-threads clang-threads)
if [ "$mode" = all ]; then
  builds+=(gcc-O0 clang-O0 gcc-native clang-native gcc-O3-native clang-O3-native-threads)
fi

run() {  # preset name: builds it into $work/<name> and runs the check there
  local name="$1" dir="$work/$1"
  (cd "$root" && cmake --preset "compilers-$name" -B "$dir" >"$work/$name.configure.log" 2>&1 &&
    cmake --build "$dir" --target bitcheck -j "$(nproc)" >"$work/$name.build.log" 2>&1) || {
    tail -n 20 "$work/$name.configure.log" "$work/$name.build.log" 2>/dev/null
    echo "FAILED: $name did not build"
    return 1
  }
  if ! "$dir/tests/consistency/bitcheck" >"$dir/results.txt"; then
    grep UNEXPECTED "$dir/results.txt" | head -n 20
    echo "FAILED: $name: calls of the bit check did not end as expected"
    return 1
  fi
}

first=""
for b in "${builds[@]}"; do
  run "$b" || status=1
  if [ -z "$first" ]; then
    first="$b"
  elif ! cmp -s "$work/$first/results.txt" "$work/$b/results.txt"; then
    echo "DIFFERENT: $b vs $first"
    diff "$work/$first/results.txt" "$work/$b/results.txt" | head -n 20
    status=1
  fi
  echo "built and ran: $b"
done
lines="$(wc -l <"$work/$first/results.txt")"
if [ "$status" -eq 0 ]; then
  echo "all ${#builds[@]} builds alike on $lines calls: outcomes, warnings, sizes and bits"
fi
if [ "$mode" = all ]; then
  # The control: with contraction allowed, -march=native fuses multiply-adds.
  run control || true
  if cmp -s "$work/$first/results.txt" "$work/control/results.txt"; then
    echo "control (-ffp-contract=fast -march=native): same results on this machine"
  else
    echo "control (-ffp-contract=fast -march=native): $(diff "$work/$first/results.txt" "$work/control/results.txt" | grep -c '^>') of $lines calls differ, as expected without -ffp-contract=off"
  fi
fi
exit "$status"
