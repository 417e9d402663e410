#!/usr/bin/env bash
# Builds the gateways and the bit check with several compilers and flags, each
# serial and threaded (RINGTOOLS_THREADS=1), and shows that every build ends
# every call of the check as it states (succeeds or is refused) with the same
# refusal identifiers, warnings, printed text, result sizes and result bits.
#   usage: tools/compilers.sh [work-dir] [all]
# By default g++ and clang++ at -O2, serial and threaded (cheap, run by the
# tests); with "all" also -O0 and -march=native, where fused multiply-add
# would change the last bit if contraction were allowed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/compilers}"
mode="${2:-quick}"
mkdir -p "$work"
status=0

threads="-DRINGTOOLS_THREADS=1 -pthread"
builds=("g++ -O2" "clang++ -O2" "g++ -O2 $threads" "clang++ -O2 $threads")
if [ "$mode" = all ]; then
  builds+=("g++ -O0" "clang++ -O0" "g++ -O2 -march=native" "clang++ -O2 -march=native" "g++ -O3 -march=native"
    "clang++ -O3 -march=native $threads")
fi

compile() {  # name compiler flags...
  local name="$1" cxx="$2"; shift 2
  local dir="$work/$name"; mkdir -p "$dir"
  local common=(-std=c++17 -ffp-contract=off "$@" -I"$root/tests/standin" -I"$root" -I"$root/tests")
  local objs=()
  for p in ringpath ringsmooth focbisect gridbracket; do
    "$cxx" "${common[@]}" -DmexFunction=mexFunction_$p -c "$root/$p/$p.cpp" -o "$dir/$p.o"
    objs+=("$dir/$p.o")
  done
  "$cxx" "${common[@]}" "$root/tests/standin/standin.cpp" "$root/tests/consistency/bitcheck.cpp" "${objs[@]}" \
    -o "$dir/bitcheck"
  if ! "$dir/bitcheck" >"$dir/results.txt"; then
    grep UNEXPECTED "$dir/results.txt" | head -n 20
    echo "FAILED: $name: calls of the bit check did not end as expected"
    status=1
  fi
}

first=""
for b in "${builds[@]}"; do
  read -r cxx flags <<<"$b"
  name="$(echo "$b" | sed 's/-DRINGTOOLS_THREADS=1 -pthread/threads/' | tr ' =+' '__x')"
  # shellcheck disable=SC2086
  compile "$name" "$cxx" $flags
  if [ -z "$first" ]; then
    first="$name"
  elif ! cmp -s "$work/$first/results.txt" "$work/$name/results.txt"; then
    echo "DIFFERENT: $b vs ${builds[0]}"
    diff "$work/$first/results.txt" "$work/$name/results.txt" | head -n 20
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
  compile control g++ -O2 -march=native -ffp-contract=fast
  if cmp -s "$work/$first/results.txt" "$work/control/results.txt"; then
    echo "control (-ffp-contract=fast -march=native): same results on this machine"
  else
    echo "control (-ffp-contract=fast -march=native): $(diff "$work/$first/results.txt" "$work/control/results.txt" | grep -c '^>') of $lines calls differ, as expected without -ffp-contract=off"
  fi
fi
exit "$status"
