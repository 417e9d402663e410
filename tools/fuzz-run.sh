#!/usr/bin/env bash
# One fuzz target of a build, for the reliability tools (sanitize.sh, tsan.sh,
# coverage.sh): runs <build>/tests/fuzz/<target> for <seconds> from the
# checked-in corpus tests/fuzz/corpus/<target>, logs to <build>/<target>.log,
# writes any crashing input as <build>/<target>-<hash>, and prints one line:
# how many inputs it ran, or that it found a failure (then the report, and
# exit status 1).
#   usage: tools/fuzz-run.sh <build> <target> <seconds>
# FUZZ_JOBS (default 1): fuzzing processes. FUZZ_TIMEOUT (default 60): seconds
# one input may take. FUZZ_CORPUS: the folder the corpus grows in (kept; by
# default a temporary copy, removed afterwards). FUZZ_LENIENT=1: a failure is
# only reported (coverage runs show coverage whatever the fuzzing found).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:?usage: fuzz-run.sh <build> <target> <seconds>}
target=${2:?usage: fuzz-run.sh <build> <target> <seconds>}
seconds=${3:?usage: fuzz-run.sh <build> <target> <seconds>}
jobs="${FUZZ_JOBS:-1}"
corpus="${FUZZ_CORPUS:-}"
if [ -z "$corpus" ]; then
  corpus="$(mktemp -d)"
  trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$corpus"
cp "$root/tests/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
log="$build/$target.log"
rm -f "$build/$target".*.log "$log"
args=(-max_total_time="$seconds" -print_final_stats=1 -max_len=4096 -timeout="${FUZZ_TIMEOUT:-60}"
  -rss_limit_mb=4096 -artifact_prefix="$build/$target-")
exited=0
if [ "$jobs" -gt 1 ]; then
  # -jobs runs one fuzzing process per job until its time is up; each writes fuzz-<n>.log.
  (cd "$build" && "$build/tests/fuzz/$target" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" >"$log" 2>&1) || true
  cat "$build"/fuzz-*.log >>"$log" 2>/dev/null || true
  rm -f "$build"/fuzz-*.log
else
  "$build/tests/fuzz/$target" "${args[@]}" "$corpus" >"$log" 2>&1 || exited=$?
fi
if [ "$exited" -ne 0 ] ||
  grep -q -E "ERROR: libFuzzer|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error|\*\*\* |SUMMARY: " "$log"; then
  grep -E -A 30 "\*\*\* |ERROR:|WARNING: ThreadSanitizer|runtime error" "$log" | head -n 60
  echo "$target found a failure (log: $log)"
  [ "${FUZZ_LENIENT:-0}" = 1 ] && exit 0
  exit 1
fi
runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $NF} END {print s}')"
echo "$target: ${runs:-?} inputs in ${seconds}s; no failure"
grep -h "^ringpath rings over" "$log" | head -n 1 || true
