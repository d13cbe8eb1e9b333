#!/usr/bin/env bash
# Checks that a plugin object travels: it names no shared library but those in
# plugin-libs.txt (readelf -d), asks no newer symbol version of them than the list
# allows (objdump -T), and exports exactly its four entry points.
# Usage: packaging/check-plugin-object.sh OBJECT...
# Prints what is wrong and exits 1; prints one OK line per object otherwise.
set -euo pipefail
list="$(dirname "$0")/plugin-libs.txt"
[ $# -gt 0 ] || { echo "usage: $0 OBJECT..." >&2; exit 2; }
mapfile -t allowed < <(sed -e 's/[[:space:]]*#.*//' "$list" | grep -v '^$')

# Whether version $1 (NAME_x.y.z) is allowed: NAME must be bounded in the list, and
# x.y.z no newer than its bound.
version_ok() {
  local name=${1%%_[0-9]*} bound
  for bound in "${allowed[@]}"; do
    if [ "${bound%%_[0-9]*}" = "$name" ] && [ "$bound" != "${bound%%_[0-9]*}" ]; then
      [ "$(printf '%s\n%s\n' "$1" "$bound" | sort -V | tail -n 1)" = "$bound" ]
      return
    fi
  done
  return 1
}

# Whether library $1 is in the list. A loop, not `printf | grep -q`: under pipefail a
# grep that quits at its match can make printf die of SIGPIPE and the pipe fail.
lib_ok() {
  local a
  for a in "${allowed[@]}"; do
    [ "$a" != "$1" ] || return 0
  done
  return 1
}

status=0
for obj in "$@"; do
  bad=()
  while read -r lib; do
    lib_ok "$lib" || bad+=("needs $lib")
  done < <(readelf -d "$obj" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  while read -r v; do
    version_ok "$v" || bad+=("asks for symbol version $v")
  done < <(objdump -T "$obj" | grep '\*UND\*' | sed -n 's/.*(\([A-Z]*_[0-9.]*\)).*/\1/p' | sort -uV)
  exports=$(nm -D --defined-only "$obj" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "GetPluginFactory ModuleEntry ModuleExit clap_entry " ] ||
    bad+=("exports: $exports(want GetPluginFactory ModuleEntry ModuleExit clap_entry)")
  if [ ${#bad[@]} -gt 0 ]; then
    echo "!! $obj does not travel (allowed libraries and versions: $list):" >&2
    printf '   %s\n' "${bad[@]}" >&2
    status=1
  else
    echo "OK $obj: $(readelf -d "$obj" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')"
  fi
done
exit $status
