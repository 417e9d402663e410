#!/bin/bash
# Installs the ringtools Python module the way the README tells users to, into
# a virtual environment of its own under the build tree, from a copy of the
# sources (so the build leaves nothing in the source tree):
#   install_module.sh <source folder> <destination folder> [python]
# <destination>/venv/bin/python then imports ringtools; Debian's NumPy,
# pybind11, pytest, hypothesis and distributed come from the system site.
set -euo pipefail
src=$1
dest=$2
python=${3:-/usr/bin/python3}

# shellcheck source=tools/owned.sh
. "$src/tools/owned.sh"
owned_folder "$dest" install_module  # emptied only if this script made it
mkdir -p "$dest/src"
for part in pyproject.toml setup.py README.md LICENSE plugins.mk python common \
            $(sed -n 's/^PLUGINS *:= *//p' "$src/plugins.mk"); do
  cp -r "$src/$part" "$dest/src/"
done
find "$dest/src" -name __pycache__ -prune -exec rm -rf {} +
"$python" -m venv --system-site-packages "$dest/venv"
"$dest/venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index "$dest/src"
"$dest/venv/bin/python" -c "import ringtools; print('ringtools', ringtools.__version__, 'from', ringtools.__file__)"
