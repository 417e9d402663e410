#!/usr/bin/env bash
# Line coverage of the plug-ins and hosts: builds the C++ tests and the fuzz
# targets with clang's source-based coverage, runs the whole C++ suite and
# each fuzz target for COVERAGE_FUZZ_SECONDS (default 60) from its corpus,
# and prints one line per source file of host/, common/ and each plug-in
# folder: "<path> <percent>%". COVERAGE_SHOW=<path> also prints that file
# with its uncovered lines marked. COVERAGE_JOBS (default: the cores) sets
# the build's and the suite's jobs.
#   usage: tools/coverage.sh [build-dir]
# Needs llvm-profdata-14 and llvm-cov-14 (Debian package llvm-14).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/coverage}"
seconds="${COVERAGE_FUZZ_SECONDS:-60}"
jobs="${COVERAGE_JOBS:-$(nproc)}"  # build and test jobs
profdata="$(command -v llvm-profdata-14 || command -v llvm-profdata || true)"
cov="$(command -v llvm-cov-14 || command -v llvm-cov || true)"
if [ -z "$profdata" ] || [ -z "$cov" ]; then
  echo "llvm-profdata / llvm-cov missing: apt-get install llvm-14" >&2
  exit 1
fi
(cd "$root" && cmake --preset coverage -B "$build" >/dev/null)
cmake --build "$build" -j "$jobs" >/dev/null

raw="$build/profiles"
# shellcheck source=tools/owned.sh
. "$root/tools/owned.sh"
owned_folder "$raw" coverage  # emptied only if this script made it
export LLVM_PROFILE_FILE="$raw/%p-%m.profraw"
echo "== C++ suite" >&2
(cd "$build" && ctest -j "$jobs" >"$build/ctest.log" 2>&1) || {
  grep -E "Failed|tests passed" "$build/ctest.log" >&2
  echo "(coverage is shown for the suite as it ran)" >&2
}
for target in fuzz_gateways fuzz_differential; do
  echo "== $target for ${seconds}s" >&2
  FUZZ_CORPUS="$build/corpus/$target" FUZZ_LENIENT=1 bash "$root/tools/fuzz-run.sh" "$build" "$target" "$seconds" >&2
done

"$profdata" merge -sparse -o "$build/coverage.profdata" "$raw"/*.profraw
objects=()
while IFS= read -r exe; do
  objects+=(-object "$exe")
done < <(find "$build/tests" -type f -perm -u+x -not -name '*.sh' | sort)

sources=()
for dir in host common $(sed -n 's/^PLUGINS *:= *//p' "$root/plugins.mk"); do
  [ -d "$root/$dir" ] || continue
  while IFS= read -r f; do sources+=("$f"); done < <(find "$root/$dir" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) | sort)
done

"$cov" export -summary-only -instr-profile="$build/coverage.profdata" "${objects[@]:1}" "${sources[@]}" \
  >"$build/coverage.json"
/usr/bin/python3 - "$build/coverage.json" "$root" "${sources[@]}" <<'EOF'
import json, os, sys
data = json.load(open(sys.argv[1]))
root = sys.argv[2]
seen = {}
for f in data["data"][0]["files"]:
    seen[os.path.realpath(f["filename"])] = f["summary"]["lines"]
for path in sys.argv[3:]:
    lines = seen.get(os.path.realpath(path))
    rel = os.path.relpath(path, root)
    if lines is None or lines["count"] == 0:
        print(f"{rel} (no executable lines reached by any test program)")
    else:
        print(f"{rel} {100.0 * lines['covered'] / lines['count']:.1f}%")
EOF
if [ -n "${COVERAGE_SHOW:-}" ]; then
  "$cov" show -instr-profile="$build/coverage.profdata" "${objects[@]:1}" "$root/$COVERAGE_SHOW" \
    -show-line-counts-or-regions | grep -E '^ *[0-9]+\| *0\|' || true
fi
