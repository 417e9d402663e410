#!/usr/bin/env bash
# The MATLAB workflow (.github/workflows/matlab.yml, with its composite action
# .github/actions/build-and-test) can ship: every matrix row's release,
# compiler, support-package name and runner go together as the tables below
# say (with the date each fact dates from); the shipped rows are one per
# platform with the oldest release; the release job waits for them alone;
# runners are GitHub-hosted and not retiring (but for the last Intel macOS
# image); every action is at a major that runs on Node 24; `mex -setup` and
# build_toolbox share one MATLAB session; the Linux files that ship are held
# to R2021a's symbol versions. Then the schema check with action-validator
# (npm @action-validator/cli): the one on PATH, or one installed into
# <tools-dir> with npm when npm is there; without either that part is skipped
# (exit 77) and says so.
#   usage: tests/ci/test_workflow.sh <tools-dir> [workflow [action]]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tools="${1:-$root/build/tools/node}"
workflow="${2:-$root/.github/workflows/matlab.yml}"
action="${3:-$root/.github/actions/build-and-test/action.yml}"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- What is true of each MATLAB release (as of December 2026) ---------------
# release  date     Visual Studio versions its mex knows   MinGW-w64 support package
# (latest is the newest release, R2026b; R2022a added VS 2022; R2024a renamed
# the MinGW package when it added Fortran.)
releases="R2021a 2021-03 2015,2017,2019 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2021b 2021-09 2017,2019 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2022a 2022-03 2017,2019,2022 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2022b 2022-09 2017,2019,2022 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2023a 2023-03 2019,2022 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2023b 2023-09 2019,2022 MATLAB_Support_for_MinGW-w64_C/C++_Compiler
R2024a 2024-03 2019,2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler
R2024b 2024-09 2019,2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler
R2025a 2025-05 2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler
R2025b 2025-09 2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler
R2026a 2026-03 2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler
latest 2026-09 2022 MATLAB_Support_for_MinGW-w64_C/C++/Fortran_Compiler"
# --- GitHub-hosted runner labels (December 2026) -------------------------------
# label            status                     Visual Studio
# (macos-13 was retired on 2025-12-04, ubuntu-20.04 in April 2025, windows-2019
# in June 2025; windows-2025 has had Visual Studio 2026 alone since May 2026.)
runners="ubuntu-latest      current                 -
ubuntu-24.04       current                 -
ubuntu-22.04       retiring-2027-04-17     -
ubuntu-24.04-arm   current                 -
ubuntu-22.04-arm   retiring-2027-04-17     -
windows-latest     current                 2026
windows-2025       current                 2026
windows-2022       current                 2022
windows-11-arm     current                 2022
macos-latest       current                 -
macos-26           current                 -
macos-15           current                 -
macos-14           current                 -
macos-15-intel     last-intel-2027-08      -
macos-26-intel     current                 -"
# --- Action majors that run on Node 24 (Node 20 left the runners 2026-09-16) --
# action                        oldest such major   since
actions="actions/checkout              5   2025-08
actions/upload-artifact       6   2025-12
actions/download-artifact     7   2025-12
matlab-actions/setup-matlab   3   2025
matlab-actions/run-command    3   2025"
# The platforms, and the oldest release each ships with (Apple silicon: R2023b,
# MATLAB's first native release there).
platforms="linux-x64 R2021a
windows-x64 R2021a
macos-x64 R2021a
macos-arm64 R2023b"
minimum="$(sed -n "s/.*MinimumMatlabRelease = '\(R[0-9ab]*\)'.*/\1/p" "$root/.github/matlab/package_mltbx.m")"
[ "$minimum" = R2021a ] || fail "package_mltbx.m declares MinimumMatlabRelease '$minimum', the tables are for R2021a"

field() { printf '%s\n' "$2" | sed -n "s/.*[{ ]$1: *\"\{0,1\}\([^,\"}]*\)\"\{0,1\} *[,}].*/\1/p"; }
release_fact() { awk -v r="$1" -v c="$2" '$1 == r { print $c }' <<<"$releases"; }
runner_fact() { awk -v r="$1" -v c="$2" '$1 == r { print $c }' <<<"$runners"; }
older() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort | head -n 1)" = "$1" ]; }  # R2021a < R2023b

# --- The matrix rows, by job -------------------------------------------------
rows="$(awk '/^  [a-z-]+:$/ { job = $1; sub(":", "", job) } /\{ *os:/ { print job "\t" $0 }' "$workflow")"
[ -n "$rows" ] || fail "no matrix rows found in $workflow"
while IFS=$'\t' read -r job row; do
  os="$(field os "$row")"; platform="$(field platform "$row")"; compiler="$(field compiler "$row")"
  release="$(field release "$row")"; products="$(field products "$row")"
  what="$job $platform $compiler $release on $os"
  [ -n "$(release_fact "$release" 2)" ] || { fail "$what: release $release is not in the table"; continue; }
  [ -n "$(runner_fact "$os" 2)" ] || { fail "$what: '$os' is not a GitHub-hosted runner label"; continue; }
  case "$compiler" in
    msvc)
      vs="$(runner_fact "$os" 3)"
      case ",$(release_fact "$release" 3)," in
        *",$vs,"*) ;;
        *) fail "$what: $os has Visual Studio $vs, which $release's mex does not know ($(release_fact "$release" 3))" ;;
      esac ;;
    mingw)
      want="$(release_fact "$release" 4)"
      [ "$products" = "$want" ] || fail "$what: the MinGW-w64 support package of $release is $want, not '$products'" ;;
    gcc | manylinux2014 | clang) [ -z "$products" ] || fail "$what: installs '$products', which $compiler does not need" ;;
    *) fail "$what: unknown compiler '$compiler'" ;;
  esac
  case "$platform" in
    linux-x64) [[ "$os" == ubuntu-* ]] || fail "$what: not a Linux runner" ;;
    windows-x64) [[ "$os" == windows-* && "$os" != windows-11-arm ]] || fail "$what: not an x64 Windows runner" ;;
    macos-x64) [[ "$os" == *-intel ]] || fail "$what: not an Intel macOS runner" ;;
    macos-arm64) [[ "$os" == macos-* && "$os" != *-intel ]] || fail "$what: not an Apple silicon runner" ;;
    *) fail "$what: unknown platform" ;;
  esac
  oldest="$(awk -v p="$platform" '$1 == p { print $2 }' <<<"$platforms")"
  if [ "$release" != latest ] && older "$release" "$oldest"; then fail "$what: $platform runs MATLAB from $oldest on"; fi
  if [ "$job" = ship ]; then
    [ "$release" = "$oldest" ] || fail "$what: the shipped files must come from the oldest release, $oldest"
    [ "$platform" != linux-x64 ] || [ "$compiler" = manylinux2014 ] || fail "$what: the Linux files that ship are built in the manylinux2014 container"
  fi
done <<<"$rows"

# One shipped row per platform; the oldest and the newest release built on each.
while read -r platform oldest; do
  n="$(grep -c "^ship	.*platform: $platform," <<<"$rows" || true)"
  [ "$n" = 1 ] || fail "$platform has $n shipped builds, not 1"
  for release in "$oldest" latest; do
    grep -q "platform: $platform,.*release: $release," <<<"$rows" || fail "nothing builds $platform with $release"
  done
done <<<"$platforms"
grep -q "compiler: msvc" <<<"$rows" || fail "no row builds with Visual C++"

# Runners: hosted, and none retiring but the last Intel macOS image.
labels="$( { sed -n 's/^ *runs-on: *\([^$ ]*\) *$/\1/p' "$workflow"
             sed -n 's/.*{ *os: *\([^, ]*\).*/\1/p' "$workflow"; } | sort -u)"
for label in $labels; do
  status="$(runner_fact "$label" 2)"
  case "$status" in
    "") fail "runner label '$label' is not a GitHub-hosted runner" ;;
    retiring-*) fail "runner label '$label' is ${status/-/ on }" ;;
  esac
done

# The release job waits for the shipped files only.
needs="$(awk '/^  toolbox:$/ { t = 1; next } /^  [a-z-]+:$/ { t = 0 } t && /^    needs:/ { sub(/^    needs: */, ""); print }' "$workflow")"
[ "$needs" = ship ] || fail "the toolbox job needs '$needs', not the shipped builds alone (ship)"

# Actions at majors that run on Node 24.
while read -r file uses; do
  name="${uses%@*}"; major="${uses##*@v}"
  [[ "$name" == ./* ]] && continue
  least="$(awk -v a="$name" '$1 == a { print $2 }' <<<"$actions")"
  if [ -z "$least" ]; then fail "$(basename "$file"): $name is not in the table of actions"; continue; fi
  [[ "$major" =~ ^[0-9]+$ ]] && [ "$major" -ge "$least" ] || fail "$(basename "$file"): $uses runs on Node 20; v$least or later runs on Node 24"
done < <(for f in "$workflow" "$action"; do sed -n "s|^ *- *uses: *\([^ ]*\).*|$f \1|p; s|^ *uses: *\([^ ]*\).*|$f \1|p" "$f"; done)

# mex -setup and the build in one MATLAB session (a -batch session's settings
# do not outlive it); the shipped Linux files held to R2021a's symbol versions.
awk '/command:/ { c = 1; block = ""; next } c && /^ *- / { c = 0 } c { block = block $0 } /^ *- / && block != "" { print block; block = "" } END { if (block != "") print block }' "$action" |
  grep "build_toolbox(" | grep -q "choose_compiler(" || fail "build_toolbox runs in another MATLAB session than choose_compiler (mex -setup)"
grep -q 'tools/check_symbols.sh $(\[ "${{ inputs.ship }}" = true \] || echo --report)' "$action" \
  || fail "the Linux MEX files are not held to the symbol check (failing for the shipped ones)"
grep -q 'ship: "true"' "$workflow" || fail "the ship job does not tell its action that its files ship"
grep -q 'bash tools/assemble_addon.sh dist/ringtools' "$workflow" \
  || fail "the toolbox job does not add the examples, the self-test and the Help pages (tools/assemble_addon.sh)"
if [ "$failed" != 0 ]; then exit 1; fi

validator="$(command -v action-validator || true)"
if [ -z "$validator" ] && [ -x "$tools/node_modules/.bin/action-validator" ]; then
  validator="$tools/node_modules/.bin/action-validator"
fi
if [ -z "$validator" ] && command -v npm >/dev/null; then
  mkdir -p "$tools"
  if timeout 300 npm install --prefix "$tools" --no-audit --no-fund --loglevel=error @action-validator/cli@0.6.0 >"$tools/npm.log" 2>&1; then
    validator="$tools/node_modules/.bin/action-validator"
  else
    echo "npm could not install @action-validator/cli (see $tools/npm.log)"
  fi
fi
if [ -z "$validator" ]; then
  echo "SKIPPED the schema check: action-validator is not installed and npm is missing or offline" \
       "(npm install -g @action-validator/cli); releases, compilers, products, runners and actions were checked"
  exit 77
fi
"$validator" "$workflow" || { echo "FAIL: action-validator rejects $workflow"; exit 1; }
"$validator" "$action" || { echo "FAIL: action-validator rejects $action"; exit 1; }
echo "$(basename "$workflow"): valid (action-validator); every row's release, compiler, product and runner agree; ships once per platform"
