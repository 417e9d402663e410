#!/usr/bin/env bash
# Fails, naming each file, when a C++ source differs from the project's
# .clang-format. With no arguments it checks every tracked .cpp, .hpp and .h
# file (the stand-in's mex.h included); with arguments, just those files.
# To format a file: clang-format -i <file>.
#   usage: tools/check_format.sh [file...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" >/dev/null; then
  echo "clang-format not found: install it (Debian: clang-format, or run tools/setup.sh)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(cd "$root" && git ls-files '*.cpp' '*.hpp' '*.h' | sed "s#^#$root/#")
fi
bad=0
for f in "${files[@]}"; do
  # The style file is looked up from the file's folder; a file outside the
  # tree is held to the project's style all the same.
  if ! "$format" --style="file:$root/.clang-format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: ${f#$root/}"
    bad=1
  fi
done
exit $bad
