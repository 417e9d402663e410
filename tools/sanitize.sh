#!/usr/bin/env bash
# Builds the C++ tests, every gateway and the stand-in host with clang++ under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer; runs the whole
# C++ suite there (any leak or undefined behaviour fails it), then fuzzes the
# four gateways for FUZZ_SECONDS (default 60).
#   usage: tools/sanitize.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/sanitize}"
seconds="${FUZZ_SECONDS:-60}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$flags" -DRINGTOOLS_OCTAVE=OFF -DRINGTOOLS_MATLAB=OFF \
  -DRINGTOOLS_NO_OCTAVE_TESTS=ON -DRINGTOOLS_FUZZ=ON -DRINGTOOLS_RELIABILITY_TESTS=OFF -DRINGTOOLS_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== C++ suite under AddressSanitizer, LeakSanitizer and UBSan"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" | tail -n 3)

echo "== fuzzing the gateways for ${seconds}s"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
"$build/tests/fuzz/fuzz_gateways" -max_total_time="$seconds" -print_final_stats=1 \
  -max_len=4096 -timeout=20 -rss_limit_mb=4096 "$corpus" 2>"$build/fuzz.log" || {
  tail -n 60 "$build/fuzz.log"
  echo "fuzzing found a failure (log: $build/fuzz.log)"
  exit 1
}
runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz.log" | grep -o '[0-9]*$' || echo '?')"
echo "fuzzing: ${runs} gateway calls in ${seconds}s, no crash, no sanitizer report"
