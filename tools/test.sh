#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the C++ tests through the stand-in host, the MEX files inside Octave, and the
# reliability checks. Build tree: build/ (or $BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
