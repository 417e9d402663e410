# shellcheck shell=bash
# What the package tests start from, written once: source this file with
# `root` set to the checkout. It makes the temporary folder $work (removed on
# exit) with its own home/, tmp/ and prefix/, builds the package tarball into
# $work/out ($tarball), and defines
#   packaged_octave CODE
# which runs CODE in an octave-cli that has installed the tarball with
# `pkg install -local` and loaded it, with its own HOME, TMPDIR, prefix and
# local and global package lists, all inside $work: no package of the user's
# and neither of the user's lists is read or written.
: "${root:?set root to the checkout before sourcing packaged_octave.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/prefix"
tarball="$(bash "$root/tools/make-package.sh" "$work/out" | tail -n 1)"
packaged_octave() {
  (cd "$work" && HOME="$work/home" TMPDIR="$work/tmp" octave-cli --no-gui --no-history --norc --quiet --eval "
  prefix = '$work/prefix';
  pkg('prefix', prefix, prefix);
  pkg('local_list', '$work/local_packages');
  pkg('global_list', '$work/global_packages');
  pkg('install', '-local', '$tarball');
  pkg('load', 'ringtools');
  $1")
}
