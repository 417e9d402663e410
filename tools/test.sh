#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the C++ tests through the stand-in host, the MEX files inside Octave, and the
# reliability checks. Build tree: build/ (the `default` CMake preset), or
# $BUILD_DIR. Arguments go to ctest: `bash tools/test.sh -L quick` runs the
# GoogleTest programs alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"

bash tools/setup.sh
# The preset asks for the tests (RINGTOOLS_TESTS=ON): without GoogleTest the
# configure step fails instead of building the MEX files alone.
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --preset default -B "$BUILD_DIR"
  cmake --build "$BUILD_DIR" -j "$jobs"
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@"
else
  cmake --preset default
  cmake --build --preset default -j "$jobs"
  ctest --preset default -j "$jobs" "$@"
fi
