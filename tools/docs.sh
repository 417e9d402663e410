#!/usr/bin/env bash
# Builds the documentation site into <build>/docs/html, with warnings as errors:
#   tools/docs.sh            (BUILD_DIR, default build/, as tools/test.sh)
# One source folder, <build>/docs/src, gathers docs/site (the home page, the
# configuration, the Python API pages), README.md, docs/ (every guide page and
# figure) and the MATLAB/Octave reference pages that tools/helpdocs.py writes
# from toolbox/<name>.m. The Python API pages are read from the docstrings of
# python/ringtools (docs/site/conf.py imports it without the compiled part).
# Debian's python3-sphinx, python3-myst-parser, python3-numpydoc and furo,
# and libjs-katex, whose KaTeX the site carries to typeset its formulas
# (tools/setup.sh installs them; python-dask-doc too, whose inventory of
# Dask's names conf.py reads where it is installed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${BUILD_DIR:-$root/build}/docs"
python=/usr/bin/python3

# shellcheck source=tools/owned.sh
. "$root/tools/owned.sh"
src="$out/src"
owned_folder "$out" docs  # emptied only if this script made it (a marker file in it)
mkdir -p "$src"
cp -r "$root/docs/site/." "$src/"
cp "$root/README.md" "$src/"
# The changes and the citation pages include these.
cp "$root/package/NEWS" "$src/NEWS.txt"
cp "$root/package/CITATION" "$src/CITATION.txt"
cp "$root/CITATION.cff" "$src/CITATION.cff"
mkdir -p "$src/docs"
(cd "$root/docs" && find . -path ./site -prune -o -type f -print | while read -r f; do
   mkdir -p "$src/docs/$(dirname "$f")"; cp "$f" "$src/docs/$f"
 done)
"$python" "$root/tools/helpdocs.py" site "$root/toolbox" "$src/matlab"

RINGTOOLS_SOURCE_DIR="$root" "$python" -m sphinx -W --keep-going -q -b html -d "$out/doctrees" "$src" "$out/html"
echo "$out/html/index.html"
