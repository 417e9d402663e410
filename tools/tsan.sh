#!/usr/bin/env bash
# Builds the C++ tests and the stand-in host under ThreadSanitizer and runs
# the whole C++ suite there: each plug-in's threaded gateway tests (the
# gateway as RINGTOOLS_THREADS=1 compiles it, with calls large enough to start
# threads, Ctrl-C at every poll), then the gateway fuzz target, which calls
# every input in the serial and the threaded build, for TSAN_FUZZ_SECONDS
# (default 20). Any data race, thread leak or unjoined thread fails it.
# TSAN_ALL_THREADED=1 builds every gateway of the suite threaded as well
# (RINGTOOLS_THREADS=ON), for the tests that do not count polls or threads.
#   usage: tools/tsan.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/tsan}"
seconds="${TSAN_FUZZ_SECONDS:-20}"
threaded=OFF preset=tsan
[ "${TSAN_ALL_THREADED:-0}" = 1 ] && threaded=ON preset=tsan-threaded
# The presets leave out -fsanitize=fuzzer-no-link: its coverage counters are
# plain bytes that every thread increments, which ThreadSanitizer would
# rightly call races.
(cd "$root" && cmake --preset "$preset" -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" >/dev/null

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=1"
echo "== C++ suite under ThreadSanitizer (RINGTOOLS_THREADS=$threaded)"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" | tail -n 3)

echo "== gateway fuzz target under ThreadSanitizer for ${seconds}s"
bash "$root/tools/fuzz-run.sh" "$build" fuzz_gateways "$seconds"
