#!/usr/bin/env bash
# Builds the C++ tests, every gateway (serial and threaded) and the stand-in
# host with clang++ under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, every object with libFuzzer's coverage
# instrumentation; runs the whole C++ suite there (any leak or undefined
# behaviour fails it) and the test of inputs changed during calls for
# MUTATION_SECONDS per plug-in (default 6), then runs the two fuzz targets for FUZZ_SECONDS in all
# (default 60, two thirds to the gateway target, one third to the
# differential one), each on FUZZ_JOBS processes (default 1).
#   usage: tools/sanitize.sh [build-dir]
# A long run: FUZZ_SECONDS=3600 FUZZ_JOBS=8 tools/sanitize.sh; the corpora
# it grows are kept in <build-dir>/corpus/<target> when FUZZ_KEEP=1;
# FUZZ_ONLY=1 leaves the C++ suite out. FUZZ_BUILD=fast builds at -O2 with
# UBSan alone and without comparison tracing (-fno-sanitize-coverage=trace-cmp),
# about seven times the calls a second of the differential target, for runs
# of millions of calls (use its own build directory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/sanitize}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
preset=sanitize
[ "${FUZZ_BUILD:-}" = fast ] && preset=sanitize-fast

(cd "$root" && cmake --preset "$preset" -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ -z "${FUZZ_ONLY:-}" ]; then
  echo "== C++ suite under AddressSanitizer, LeakSanitizer and UBSan"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" | tail -n 3)
  # Inputs written by another thread during calls, for longer than the suite
  # does it: MUTATION_SECONDS per plug-in (default 6, 24 s in all).
  echo "== inputs changed during calls, ${MUTATION_SECONDS:-6} s per plug-in"
  RINGTOOLS_MUTATION_SECONDS="${MUTATION_SECONDS:-6}" "$build/tests/reliability/mutation_tests" | grep -E "calls in|PASSED|FAILED"
fi

status=0
fuzz() {  # target seconds: each input is called in the serial and the threaded build
  local keep=()
  [ "${FUZZ_KEEP:-0}" = 1 ] && keep=(FUZZ_CORPUS="$build/corpus/$1")
  echo "== $1 for ${2}s on $jobs process(es)"
  env "${keep[@]}" FUZZ_JOBS="$jobs" FUZZ_TIMEOUT=20 bash "$root/tools/fuzz-run.sh" "$build" "$1" "$2" || status=1
}
# libFuzzer reads -max_total_time=0 as "no limit": give each target a second at least.
gateway_seconds=$((seconds * 2 / 3 > 0 ? seconds * 2 / 3 : 1))
differential_seconds=$((seconds - gateway_seconds > 0 ? seconds - gateway_seconds : 1))
fuzz fuzz_gateways "$gateway_seconds"
fuzz fuzz_differential "$differential_seconds"
exit "$status"
