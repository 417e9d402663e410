#!/usr/bin/env bash
# tools/make-package.sh writes only what it makes. A copy of the checkout is
# named ringtools (the natural clone name) inside a folder X; the script is
# then run with X as its output folder, where X/ringtools is that checkout:
# it must refuse, and X must be exactly as it was (every path, size and
# checksum). A tarball of the package's name that the script did not make is
# refused the same way; a fresh output folder is written, and written again
# on a second run, without the marker file in the tarball.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
X="$work/X"
mkdir -p "$X/ringtools/.git"
# The tracked files the script reads (not what other tests may be writing
# beside them meanwhile), or all of those folders outside a git checkout.
read -r -a plugins <<< "$(sed -n 's/^PLUGINS *:= *//p' "$root/plugins.mk")"
parts=(package plugins.mk host common toolbox examples tools "${plugins[@]}")
if ! (cd "$root" && git ls-files -z -- "${parts[@]}" 2> /dev/null | xargs -0 -r cp --parents -t "$X/ringtools/") ||
  [ ! -f "$X/ringtools/package/DESCRIPTION" ]; then
  (cd "$root" && cp -r "${parts[@]}" "$X/ringtools/")
fi
echo "the user's history" > "$X/ringtools/.git/HEAD"
echo "the user's notes" > "$X/notes.txt"
make_package() { bash "$X/ringtools/tools/make-package.sh" "$@"; }
snapshot() { (cd "$1" && find . -printf '%y %p %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
fail() { echo "FAIL: $*"; exit 1; }

before="$(snapshot "$X")"
if make_package "$X" > "$work/out.log" 2>&1; then fail "it wrote into a folder ringtools it did not make"; fi
grep -q "exists and was not made by make-package" "$work/out.log" || fail "no reason given: $(cat "$work/out.log")"
[ "$(snapshot "$X")" = "$before" ] || fail "the output folder changed"

mkdir "$work/other"
echo "someone's release" > "$work/other/ringtools-$(sed -n 's/^Version: //p' "$root/package/DESCRIPTION").tar.gz"
before="$(snapshot "$work/other")"
if make_package "$work/other" > "$work/out.log" 2>&1; then fail "it overwrote a tarball it did not make"; fi
[ "$(snapshot "$work/other")" = "$before" ] || fail "the folder with the other tarball changed"

# Beside the user's own folders (one named as the script's scratch might be):
# they stay as they were.
mkdir -p "$work/fresh/texinfo" "$work/fresh/src"
echo "the user's manual" > "$work/fresh/texinfo/doc.texi"
before="$(snapshot "$work/fresh")"
tarball="$(make_package "$work/fresh" | tail -n 1)"
tarball="$(make_package "$work/fresh" | tail -n 1)"  # its own folder: made again
rm -rf "$work/fresh/ringtools" "$tarball"
[ "$(snapshot "$work/fresh")" = "$before" ] || fail "folders beside the package changed"
tarball="$(make_package "$work/fresh" | tail -n 1)"
[ -f "$tarball" ] || fail "no tarball at $tarball"
# The listing first: grep -q ending a pipe early would fail tar with SIGPIPE (pipefail).
listing="$(tar tzf "$tarball")"
if grep -q "made-by" <<< "$listing"; then fail "the marker file is in the tarball"; fi
grep -q "^ringtools/DESCRIPTION$" <<< "$listing" || fail "the tarball has no ringtools/DESCRIPTION"
echo "make-package: refused a folder and a tarball it did not make, left them as they were, wrote its own twice"
