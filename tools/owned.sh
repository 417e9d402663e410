# shellcheck shell=bash
# Folders a script may empty and write again: only those it made itself.
# Source this file; then
#   owned_folder DIR NAME   makes DIR afresh, with the marker file DIR/.made-by-NAME.
# DIR is removed first only when it holds that marker (a folder this script
# made before). An existing DIR without it is refused: the script stops with
# a message and nothing is removed.
owned_folder() {
  local dir=$1 name=$2
  local marker="$dir/.made-by-$name"
  if [ -e "$dir" ] || [ -L "$dir" ]; then
    if [ -d "$dir" ] && [ ! -L "$dir" ] && [ -f "$marker" ]; then
      rm -rf -- "$dir"
    else
      echo "$name: $dir exists and was not made by $name; choose another folder or remove it yourself" >&2
      exit 1
    fi
  fi
  mkdir -p -- "$dir"
  echo "Made by $name; it empties this folder when it runs again." > "$marker"
}
