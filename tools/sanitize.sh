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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fuzz() {  # target seconds
  local target="$1" time="$2"
  local corpus="$build/corpus/$target"
  [ "${FUZZ_KEEP:-0}" = 1 ] || corpus="$work/$target"
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  echo "== $target for ${time}s on $jobs process(es)"
  local log="$build/$target.log"
  rm -f "$build/$target".*.log "$log"
  local args=(-max_total_time="$time" -print_final_stats=1 -max_len=4096 -timeout=20 -rss_limit_mb=4096)
  if [ "$jobs" -gt 1 ]; then
    # -jobs runs one fuzzing process per job until its time is up; each writes fuzz-<n>.log.
    (cd "$build" && "$build/tests/fuzz/$target" "${args[@]}" -jobs="$jobs" -workers="$jobs" \
      -artifact_prefix="$build/$target-" "$corpus" >"$log" 2>&1) || true
    cat "$build"/fuzz-*.log >>"$log" 2>/dev/null || true
    rm -f "$build"/fuzz-*.log
  else
    "$build/tests/fuzz/$target" "${args[@]}" -artifact_prefix="$build/$target-" "$corpus" >"$log" 2>&1 || true
  fi
  if grep -q -E "ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|\*\*\* |SUMMARY: " "$log"; then
    grep -E -A 30 "\*\*\* |ERROR:|runtime error" "$log" | head -n 60
    echo "$target found a failure (log: $log)"
    status=1
    return
  fi
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $NF} END {print s}')"
  echo "$target: ${runs:-?} inputs in ${time}s, each called in the serial and the threaded build; no failure"
  grep -h "^ringpath rings over" "$log" | head -n 1 || true
}
# libFuzzer reads -max_total_time=0 as "no limit": give each target a second at least.
gateway_seconds=$((seconds * 2 / 3 > 0 ? seconds * 2 / 3 : 1))
differential_seconds=$((seconds - gateway_seconds > 0 ? seconds - gateway_seconds : 1))
fuzz fuzz_gateways "$gateway_seconds"
fuzz fuzz_differential "$differential_seconds"
exit "$status"
