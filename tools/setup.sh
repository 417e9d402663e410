#!/usr/bin/env bash
# Installs, through apt-get, whatever a fresh Debian machine lacks to build and
# test the toolbox. Safe to run again: it installs only missing packages.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake make libgtest-dev libgmock-dev libbenchmark-dev valgrind
  octave octave-dev octave-parallel gnuplot-nox fonts-freefont-otf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
