#!/usr/bin/env bash
# Completes a folder of built MEX files and their help files (what
# build_toolbox(folder) writes, or the workflow's folder of every platform's
# files) into the toolbox a MATLAB user installs: the examples
# (<folder>/examples), the self-test (ringtools_selftest and its cases in
# <folder>/selftest), Contents.m listing it, and MATLAB's Help browser pages
# (info.xml, html/: a getting-started page and a page for each function the
# folder holds, never build_toolbox). The .mltbx is made of the result.
#   usage: tools/assemble_addon.sh <folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$1"
[ -f "$folder/Contents.m" ] || { echo "$folder has no Contents.m: is it a folder build_toolbox wrote?" >&2; exit 1; }
mkdir -p "$folder/examples" "$folder/selftest"
cp "$root"/examples/*.m "$folder/examples/"
cp "$root"/tests/matlab/*.m "$folder/selftest/"
cp "$root/toolbox/ringtools_selftest.m" "$folder/"
if ! grep -q 'ringtools_selftest' "$folder/Contents.m"; then
  printf '%%\n%% Checking the installation\n%%   ringtools_selftest - %s\n' \
    "$(sed -n 's/^% RINGTOOLS_SELFTEST  //p' "$root/toolbox/ringtools_selftest.m" | head -n 1)" >>"$folder/Contents.m"
fi
python3 "$root/tools/helpdocs.py" matlab "$folder" "$folder"
