#!/usr/bin/env bash
# Builds the Octave package tarball, installs it into a temporary prefix with
# `pkg install` in a clean Octave, and checks every function and its help
# after `pkg load`.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tarball="$(bash "$root/tools/make-package.sh" "$work/out" | tail -n 1)"
cd "$work"
HOME="$work/home" octave-cli --no-gui --no-history --norc --quiet --eval "
  prefix = '$work/prefix'; mkdir(prefix);
  pkg('prefix', prefix, prefix);
  pkg('local_list', fullfile(prefix, 'octave_packages'));
  pkg('install', '$tarball');
  pkg('load', 'ringtools');
  addpath('$root/tests/package');
  check_installed_package();
"
