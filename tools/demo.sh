#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the MEX files (the `default` CMake
# preset, build/) and runs the demo in Octave; the demo writes its figure to
# build/demo/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/setup.sh
cmake --preset default
cmake --build --preset default --target mex_files -j "$(nproc)"
mkdir -p build/demo
cd build/demo
octave-cli --no-gui --no-history --norc --quiet \
  --eval "addpath('$root/build/mex'); addpath('$root/examples'); seasonal_income"
