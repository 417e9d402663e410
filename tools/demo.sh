#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the MEX files and runs the demo in
# Octave; the demo writes its figure to build/demo/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
mkdir -p "$build/demo"
cd "$build/demo"
octave-cli --no-gui --no-history --norc --quiet \
  --eval "addpath('$build/mex'); addpath('$root/examples'); seasonal_income"
