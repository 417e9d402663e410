#!/usr/bin/env bash
# The format check fails on a misformatted file and passes on the tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'int  main( ){return 0 ;}\n' >"$work/misformatted.cpp"
if bash "$root/tools/check_format.sh" "$work/misformatted.cpp" >/dev/null; then
  echo "FAIL: the check passed a misformatted file"
  exit 1
fi
bash "$root/tools/check_format.sh"
echo "every C++ file is formatted"
