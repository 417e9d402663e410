#!/usr/bin/env bash
# Assembles the Octave package folder and its tarball:
#   build/package/ringtools-<version>.tar.gz   (pkg install that file)
#   usage: tools/make-package.sh [out-dir]
# It writes out-dir/ringtools (the package folder) and the tarball beside it,
# nothing else. A package folder it made before (it holds a marker file) is
# made again; any other out-dir/ringtools (a checkout named ringtools, say)
# or a tarball of that name that it did not make ends the script untouched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=tools/owned.sh
. "$root/tools/owned.sh"
out="${1:-$root/build/package}"
version="$(sed -n 's/^Version: //p' "$root/package/DESCRIPTION")"
dir="$out/ringtools"
tarball="$out/ringtools-$version.tar.gz"
if [ -e "$tarball" ] && [ ! -f "$dir/.made-by-make-package" ]; then
  echo "make-package: $tarball exists and was not made by make-package; choose another folder or remove it yourself" >&2
  exit 1
fi
owned_folder "$dir" make-package
mkdir -p "$dir/inst" "$dir/src/host"
cp "$root"/package/{DESCRIPTION,INDEX,COPYING,NEWS,CITATION,post_install.m} "$dir/"
cp "$root/package/src/Makefile" "$root/plugins.mk" "$dir/src/"
cp "$root"/host/*.hpp "$dir/src/host/"
if [ -d "$root/common" ]; then                 # headers shared by all plug-ins
  mkdir -p "$dir/src/common"
  cp "$root"/common/*.hpp "$dir/src/common/"
fi
# shellcheck disable=SC2046
for p in $(sed -n 's/^PLUGINS *:= *//p' "$root/plugins.mk"); do
  mkdir -p "$dir/src/$p"
  cp "$root/$p"/*.cpp "$root/$p"/*.hpp "$dir/src/$p/"
  # and the headers of its subfolders (ringpath/cuts/), folders kept
  (cd "$root/$p" && find . -mindepth 2 -name '*.hpp' -print0 | xargs -0 -r cp --parents -t "$dir/src/$p/")
  cp "$root/toolbox/$p.m" "$dir/inst/"
done
# The examples, in the package's doc folder (pkg install copies it to
# <package dir>/doc): the help texts and demos point there.
# Octave's `doc ringpath` opens doc.info beside the function (post_install.m
# puts a copy beside the MEX files): Info pages of the help texts.
command -v makeinfo >/dev/null || { echo "makeinfo is missing (Debian package texinfo)" >&2; exit 1; }
texinfo="$(mktemp -d)"  # its own folder: out-dir holds nothing but the package and the tarball
trap 'rm -rf "$texinfo"' EXIT
python3 "$root/tools/helpdocs.py" texinfo "$root/toolbox" "$texinfo" >/dev/null
makeinfo --no-split -o "$dir/inst/doc.info" "$texinfo/doc.texi"
mkdir -p "$dir/doc/examples"
cp "$root"/examples/*.m "$dir/doc/examples/"
# The package is built by pkg install, so its Contents leaves out build_toolbox
# (the "Setting up" section), which is for the toolbox folder only.
# Its tests (package/contents.tst) follow a blank line: pkg test runs them,
# help Contents leaves them out.
{
  sed '/^% Setting up/,$d' "$root/toolbox/Contents.m" | sed -e :a -e '/^%\s*$/{$d;N;ba' -e '}'
  echo
  grep '^%!' "$root/package/contents.tst"
} > "$dir/inst/Contents.m"
(cd "$out" && tar czf "ringtools-$version.tar.gz" --exclude=ringtools/.made-by-make-package ringtools)
echo "$tarball"
