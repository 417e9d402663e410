#!/usr/bin/env bash
# The package test must leave the user's Octave as it found it. A "user" with
# their own HOME installs a first copy of ringtools (a small stand-in, version
# 0.0.1) into a prefix of their own, registered in their local package list
# and, when this runs as root, in Octave's global list, as `pkg install` does
# for root. Then test_package.sh runs (as the same user, with the same HOME),
# and afterwards the user's installed files, the local list and the global
# list must be byte for byte what they were, and the user's copy must still load.
# Octave's global list is saved first and put back at the end in every case.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
t="$(mktemp -d)"
# The user's Octave keeps its settings under their HOME (no XDG folders of
# the caller's), so the user's local list is pkg('local_list') there.
octave_run() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$t/home" octave-cli --no-gui --no-history --norc --quiet --eval "$1"; }
mkdir -p "$t/home"
global_list="$(octave_run "disp(pkg('global_list'))" | tail -n 1)"
local_list="$(octave_run "disp(pkg('local_list'))" | tail -n 1)"
case "$local_list" in
  "$t/home/"*) ;;
  *) echo "FAIL: the user's local package list ($local_list) is not under their HOME"; exit 1 ;;
esac
saved="$t/global_list.saved"
if [ -e "$global_list" ]; then cp -p "$global_list" "$saved"; fi
restore() {  # only what changed: a user who is not root cannot write the global list
  if [ -e "$saved" ]; then
    cmp -s "$saved" "$global_list" || cp -p "$saved" "$global_list"
  elif [ -e "$global_list" ]; then
    rm -f "$global_list"
  fi
  rm -rf "$t"
}
trap restore EXIT

# The user's first copy: a package named ringtools with one function.
mkdir -p "$t/home" "$t/stand-in/ringtools/inst" "$t/user-prefix"
cat > "$t/stand-in/ringtools/DESCRIPTION" <<'DESC'
Name: ringtools
Version: 0.0.1
Date: 2026-01-01
Author: A user
Maintainer: A user <user@example.org>
Title: The user's own copy
Description: Stands in for a copy of ringtools the user installed themselves.
Depends: octave (>= 7.0.0)
License: BSD-3-Clause
Categories: Testing
DESC
echo "Stand-in licence." > "$t/stand-in/ringtools/COPYING"
printf 'function v = users_copy_marker()\n  %% USERS_COPY_MARKER  Marks the user'"'"'s copy.\n  v = 17;\nend\n' > "$t/stand-in/ringtools/inst/users_copy_marker.m"
(cd "$t/stand-in" && tar czf ringtools-0.0.1.tar.gz ringtools)
# A ringtools already installed for real (its folder exists) is the user's copy
# itself: it is checked as it is and nothing is installed over it.
existing="$(octave_run "l = pkg('list', 'ringtools'); if (! isempty (l) && exist (l{1}.dir, 'dir')) printf ('%s %s\n', l{1}.dir, l{1}.version); end" | tail -n 1)"
if [ -n "$existing" ]; then
  user_dir="${existing% *}"
  expected_version="${existing##* }"
  scope="already installed"
else
  scope=-local
  if [ "$(id -u)" = 0 ]; then scope=-global; fi
  octave_run "pkg('prefix', '$t/user-prefix', '$t/user-prefix'); pkg('install', '$scope', '$t/stand-in/ringtools-0.0.1.tar.gz');"
  user_dir="$t/user-prefix"
  expected_version=0.0.1
fi

snapshot() {  # every file of the user's install, both lists, with their bytes
  local f
  {
    (cd "$user_dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    (cd "$user_dir" && find . | sort)
    for f in "$local_list" "$global_list"; do
      if [ -e "$f" ]; then echo "$f"; sha256sum < "$f"; else echo "$f absent"; fi
    done
  } > "$1"
}
snapshot "$t/before"
grep -q "DESCRIPTION" "$t/before" || { echo "the user's copy was not installed"; exit 1; }
[ -e "$local_list" ] || [ -e "$global_list" ] || { echo "FAIL: neither package list exists after the user's install"; exit 1; }

# The comparison sees a change to either list: one line appended to each
# list in turn (or a list made where there was none) must show up; each is
# put back byte for byte (or removed) at once.
for list in "$local_list" "$global_list"; do
  if [ -e "$list" ]; then
    cp -p "$list" "$t/list.copy"
    echo "# appended by the isolation check" >> "$list"
    snapshot "$t/changed"
    cp -p "$t/list.copy" "$list"
  else
    mkdir -p "$(dirname "$list")"
    echo "# made by the isolation check" > "$list"
    snapshot "$t/changed"
    rm -f "$list"
  fi
  if diff -q "$t/before" "$t/changed" >/dev/null; then
    echo "FAIL: a change to $list went unnoticed"; exit 1
  fi
done
snapshot "$t/restored"
diff "$t/before" "$t/restored" || { echo "FAIL: a list was not put back after the check"; exit 1; }

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$t/home" bash "$here/test_package.sh"

snapshot "$t/after"
if ! diff "$t/before" "$t/after"; then
  echo "FAIL: the package test changed the user's installation or package lists"
  exit 1
fi
out="$(octave_run "pkg('load', 'ringtools'); l = pkg('list', 'ringtools'); printf('%s\n', l{1}.version);" 2>&1 || true)"
if [ "$(echo "$out" | tail -n 1)" != "$expected_version" ]; then
  echo "FAIL: the user's copy no longer loads: $out"
  exit 1
fi
echo "the user's installation ($scope), the local list $local_list and the global list $global_list are as before (a change to either is caught)"
