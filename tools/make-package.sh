#!/usr/bin/env bash
# Assembles the Octave package folder and its tarball:
#   build/package/ringtools-<version>.tar.gz   (pkg install that file)
#   usage: tools/make-package.sh [out-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/package}"
version="$(sed -n 's/^Version: //p' "$root/package/DESCRIPTION")"
dir="$out/ringtools"
rm -rf "$dir"
mkdir -p "$dir/inst" "$dir/src/host"
cp "$root"/package/{DESCRIPTION,INDEX,COPYING,post_install.m} "$dir/"
cp "$root/package/src/Makefile" "$dir/src/"
cp "$root"/host/*.hpp "$dir/src/host/"
for p in ringpath ringsmooth focbisect gridbracket; do
  mkdir -p "$dir/src/$p"
  cp "$root/$p"/*.cpp "$root/$p"/*.hpp "$dir/src/$p/"
  cp "$root/toolbox/$p.m" "$dir/inst/"
done
cp "$root/toolbox/Contents.m" "$dir/inst/"
(cd "$out" && tar czf "ringtools-$version.tar.gz" ringtools)
echo "$out/ringtools-$version.tar.gz"
