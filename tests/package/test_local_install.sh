#!/usr/bin/env bash
# The README's install and uninstall lines, as the user running this and, when
# that is root, as an ordinary user too (nobody, through runuser):
#   pkg install -local ringtools-<version>.tar.gz   then   pkg load ringtools
#   pkg uninstall -local ringtools
# installs into the user's own folders and lists it only in the user's local
# list, and uninstalling removes both the files and the entry; Octave's global
# list is left as it was. Each user gets a temporary HOME.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
t="$(mktemp -d)"
chmod 755 "$t"
trap 'rm -rf "$t"' EXIT
tarball="$(bash "$root/tools/make-package.sh" "$t/out" | tail -n 1)"
chmod -R a+rX "$t/out"

check_as() {  # check_as <label> <command prefix...>
  local label="$1"; shift
  local home="$t/home-$label"
  mkdir -p "$home"
  chmod 777 "$home"
  "$@" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" TMPDIR="$home" \
    octave-cli --no-gui --no-history --norc --quiet --eval "
    global_list = pkg('global_list');
    global_before = '';
    if isfile(global_list) global_before = fileread(global_list); end
    pkg('install', '-local', '$tarball');
    pkg('load', 'ringtools');
    [A, C, k] = ringpath([0; 0; 0; 5; 0; 0], 1.05, 0.9, 2);
    assert(k == 4, 'ringpath after pkg install -local');
    l = pkg('list', 'ringtools');
    folder = l{1}.dir;
    assert(strncmp(folder, '$home', numel('$home')), 'installed outside HOME: %s', folder);
    assert(~isempty(strfind(fileread(pkg('local_list')), 'ringtools')), 'not in the local list');
    pkg('unload', 'ringtools');
    pkg('uninstall', '-local', 'ringtools');
    assert(isempty(pkg('list', 'ringtools')), 'still listed after pkg uninstall -local');
    assert(~isfolder(folder), 'its folder is left after pkg uninstall -local: %s', folder);
    if isfile(pkg('local_list'))
      local_list = load(pkg('local_list'));
      names = cellfun(@(d) d.name, [local_list.local_packages {}], 'UniformOutput', false);
      assert(~any(strcmp(names, 'ringtools')), 'a stale entry is left in the local list');
    end
    global_after = '';
    if isfile(global_list) global_after = fileread(global_list); end
    assert(strcmp(global_before, global_after), 'the global list changed');
    printf('%s: pkg install -local and pkg uninstall -local leave nothing behind\n', '$label');
  " 2>&1 | grep -v '^For information about changes' || return 1
}

check_as "$(id -un)"
if [ "$(id -u)" = 0 ]; then
  if command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
    check_as nobody runuser -u nobody --
  else
    echo "as root without runuser or the user nobody: the ordinary user's case was not run"
  fi
fi
