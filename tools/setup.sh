#!/usr/bin/env bash
# Installs, through apt-get, whatever a fresh Debian machine lacks to build and
# test the toolbox (llvm-14 for llvm-profdata and llvm-cov; the python3 packages
# for the Python module and its tests; Sphinx, MyST, numpydoc, furo, KaTeX,
# Dask's documentation (its inventory of names) and Chromium for the
# documentation site and its check in a browser). Safe to
# run again: it installs only missing packages, and with nothing missing it
# only asks dpkg.
set -euo pipefail

packages=(
  g++ clang clang-format libclang-rt-14-dev llvm-14 cmake make libgtest-dev libgmock-dev libbenchmark-dev valgrind
  octave octave-dev octave-parallel gnuplot-nox fonts-freefont-otf texinfo info
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-hypothesis
  python3-distributed python3-setuptools python3-pip python3-venv python3-wheel python3-mypy python3-matplotlib python3-xarray
  python3-sphinx python3-myst-parser python3-numpydoc furo libjs-katex python-dask-doc chromium
)

installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | sed -n 's/ install ok installed$//p' || true)"
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Need root (or sudo) to install: ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
