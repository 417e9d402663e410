#!/usr/bin/env bash
# Builds a wheel of the Python module here and checks it: what it holds, the
# symbol versions its extension needs (auditwheel when Debian has it, else
# objdump), and that it installs into a fresh virtual environment and gives
# the bits of a worked call. The wheel goes to <out> (default build/wheel).
# The wheels that are released are built by .github/workflows/wheels.yml;
# this one is for this machine (its glibc and libstdc++).
#   usage: tools/wheel.sh [out] [python]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/wheel}"
python="${2:-/usr/bin/python3}"
mkdir -p "$out"
work="$(mktemp -d "$out/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# From a copy of the sources, so that the build leaves nothing in the tree.
mkdir -p "$work/src"
for part in pyproject.toml setup.py MANIFEST.in README.md LICENSE plugins.mk python common \
            $(sed -n 's/^PLUGINS *:= *//p' "$root/plugins.mk"); do
  cp -r "$root/$part" "$work/src/"
done
find "$work/src" -name __pycache__ -prune -exec rm -rf {} +
"$python" -m pip wheel --quiet --no-build-isolation --no-deps --no-index -w "$work/dist" "$work/src"
wheel="$(ls "$work"/dist/ringtools-*.whl)"
name="$(basename "$wheel")"

# What it holds: the package, its types and the compiled extension.
contents="$("$python" -m zipfile -l "$wheel")"
for part in ringtools/__init__.py ringtools/__init__.pyi ringtools/_errors.pyi ringtools/dask.py ringtools/py.typed \
            ringtools/_core; do
  grep -q "$part" <<<"$contents" || { echo "FAIL: $name lacks $part"; exit 1; }
done

# The symbol versions the extension needs.
mkdir -p "$work/unpacked"
"$python" -m zipfile -e "$wheel" "$work/unpacked"
core="$(ls "$work"/unpacked/ringtools/_core*.so)"
if command -v auditwheel >/dev/null; then
  auditwheel show "$wheel"
else
  echo "auditwheel is not installed (Debian: auditwheel, or pip install auditwheel); the versions $name needs:"
  objdump -T "$core" | grep -o 'GLIBC_[0-9.]*\|GLIBCXX_[0-9.]*\|CXXABI_[0-9.]*' | sort -u -V | \
    awk -F_ '{newest[$1] = $0} END {for (k in newest) print "  newest " k ": " newest[k]}' | sort
fi
# No fast math anywhere: the extension must not carry the fast-math start-up code.
if objdump -t "$core" | grep -q '__fast_math\|set_fast_math'; then
  echo "FAIL: $name was built with fast math"
  exit 1
fi

# It installs and runs: a fresh environment with this Python's NumPy.
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-deps --no-index "$wheel"
(cd "$work" && "$work/venv/bin/python" - <<'PY'
import ringtools
A, C, k = ringtools.ringpath([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2)
assert k == 3 and C[1] / C[0] == (0.9 * 1.05) ** 0.5, (k, C)
assert ringtools._core.__file__.startswith(ringtools.__file__.rsplit("/", 1)[0])
print("the installed wheel gives the worked call's bits")
PY
)
mv "$wheel" "$out/"
echo "wrote $out/$name"
