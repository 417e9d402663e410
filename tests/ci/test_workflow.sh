#!/usr/bin/env bash
# The MATLAB workflow (.github/workflows/matlab.yml) is a valid GitHub Actions
# workflow, runs only on GitHub-hosted runner labels that exist, and tests the
# oldest MATLAB release the toolbox file declares on every platform beside the
# newest. The schema check uses action-validator (npm @action-validator/cli):
# the one on PATH, or one installed into <tools-dir> with npm when npm is
# there; without either that part is skipped (exit 77) and says so.
#   usage: tests/ci/test_workflow.sh <tools-dir> [workflow]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tools="${1:-$root/build/tools/node}"
workflow="${2:-$root/.github/workflows/matlab.yml}"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# GitHub-hosted labels as of December 2026 (macos-13 was retired on
# 4 December 2025, ubuntu-20.04 in April 2025, windows-2019 in June 2025).
hosted="ubuntu-latest ubuntu-24.04 ubuntu-22.04 ubuntu-24.04-arm ubuntu-22.04-arm
        windows-latest windows-2025 windows-2022 windows-11-arm
        macos-latest macos-26 macos-15 macos-15-intel macos-14 macos-26-intel"
labels="$( { sed -n 's/^ *runs-on: *\([^$ ]*\) *$/\1/p' "$workflow"
             sed -n 's/.*{ *os: *\([^, ]*\).*/\1/p' "$workflow"; } | sort -u)"
[ -n "$labels" ] || fail "no runner labels found in $workflow"
for label in $labels; do
  case " $(echo $hosted) " in
    *" $label "*) ;;
    *) fail "runner label '$label' is not a GitHub-hosted runner" ;;
  esac
done

# The declared minimum release is tested on every platform (Apple silicon
# from R2023b, MATLAB's first native release there), and so is the newest.
minimum="$(sed -n "s/.*MinimumMatlabRelease = '\(R[0-9ab]*\)'.*/\1/p" "$root/.github/matlab/package_mltbx.m")"
[ -n "$minimum" ] || fail "package_mltbx.m declares no MinimumMatlabRelease"
for row in "linux-x64 gcc $minimum" "windows-x64 msvc $minimum" "windows-x64 mingw $minimum" \
           "macos-x64 clang $minimum" "macos-arm64 clang R2023b" \
           "linux-x64 gcc latest" "windows-x64 msvc latest" "windows-x64 mingw latest" \
           "macos-x64 clang latest" "macos-arm64 clang latest"; do
  set -- $row
  grep -Eq "platform: $1, +compiler: $2, +release: $3," "$workflow" || fail "the matrix does not build $1 with $2 and $3"
done
# One shipped build per platform, and the Linux one from the oldest Ubuntu.
for platform in linux-x64 windows-x64 macos-x64 macos-arm64; do
  n="$(grep -Ec "platform: $platform,.*ship: true" "$workflow" || true)"
  [ "$n" = 1 ] || fail "$platform has $n shipped builds, not 1"
done
grep -Eq "os: ubuntu-22.04, +platform: linux-x64,.*ship: true" "$workflow" || fail "the shipped Linux build is not from ubuntu-22.04"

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
if [ "$failed" != 0 ]; then exit 1; fi
if [ -z "$validator" ]; then
  echo "SKIPPED the schema check: action-validator is not installed and npm is missing or offline" \
       "(npm install -g @action-validator/cli); runner labels and the matrix were checked"
  exit 77
fi
"$validator" "$workflow" || { echo "FAIL: action-validator rejects $workflow"; exit 1; }
echo "$(basename "$workflow"): valid (action-validator), hosted runner labels only, minimum and newest release on every platform"
