#!/bin/sh
# Installs Orvel EQ for the user who runs it, from the folder this script is in; no
# root rights are needed:
#   OrvelEQ.clap   -> ~/.clap/              (CLAP hosts search it)
#   Orvel EQ.vst3  -> ~/.vst3/              (VST3 hosts search it)
#   bin/*          -> ~/.local/bin/         (the command-line tools)
# Usage: ./install.sh             install, replacing an earlier install
#        ./install.sh --uninstall take away what the install put there
# Every file is copied under a temporary name and renamed into place, so a host that
# has the previous version loaded keeps running it until it rescans. The temporary
# names are new files made by mktemp (nothing left or planted there is written
# through), and a folder where a file is to go stops the install before it begins.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
clap_dir="$HOME/.clap"
vst3_dir="$HOME/.vst3"
bin_dir="$HOME/.local/bin"
clap="OrvelEQ.clap"
bundle="Orvel EQ.vst3"

# The temporary file or folder in progress, removed if the install stops.
tmp=""
trap 'if [ -n "$tmp" ]; then rm -rf "$tmp"; fi' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Copies file $1 to $2 through a new temporary file in $2's folder, executable.
put() {
  tmp=$(mktemp "$(dirname "$2")/.$(basename "$2").XXXXXX")
  cp "$1" "$tmp"
  chmod 755 "$tmp"
  mv -f "$tmp" "$2"
  tmp=""
}

# Stops when a file of the install would go where a folder is (mv would put it inside).
refuse_folder() {
  if [ -d "$1" ]; then
    echo "install.sh: $1 is a folder, where the install puts a file; move it away and run install.sh again" >&2
    exit 1
  fi
}

uninstall() {
  rm -f "$clap_dir/$clap"
  rm -rf "${vst3_dir:?}/$bundle"
  for tool in "$here"/bin/*; do
    [ -f "$tool" ] && rm -f "$bin_dir/$(basename "$tool")"
  done
  # The plugin folders go too when nothing else is left in them.
  rmdir "$clap_dir" "$vst3_dir" 2>/dev/null || true
  echo "Orvel EQ removed from $clap_dir, $vst3_dir and $bin_dir"
}

install_all() {
  refuse_folder "$clap_dir/$clap"
  for tool in "$here"/bin/*; do
    [ ! -f "$tool" ] || refuse_folder "$bin_dir/$(basename "$tool")"
  done
  mkdir -p "$clap_dir" "$vst3_dir" "$bin_dir"
  put "$here/$clap" "$clap_dir/$clap"
  # The bundle is built beside the old one, then swapped in.
  tmp=$(mktemp -d "$vst3_dir/.$bundle.XXXXXX")
  cp -R "$here/$bundle/." "$tmp"
  chmod 755 "$tmp"
  rm -rf "${vst3_dir:?}/$bundle"
  mv "$tmp" "$vst3_dir/$bundle"
  tmp=""
  for tool in "$here"/bin/*; do
    [ ! -f "$tool" ] || put "$tool" "$bin_dir/$(basename "$tool")"
  done
  echo "Orvel EQ installed:"
  echo "  CLAP plugin  $clap_dir/$clap"
  echo "  VST3 bundle  $vst3_dir/$bundle"
  echo "  tools        $bin_dir: $(cd "$here/bin" && echo *)"
  echo "Rescan plugins in your host to find \"Orvel EQ (after brannic-audio BL340)\"."
  case ":${PATH:-}:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: $bin_dir is not on your PATH; add it to run the tools by name." ;;
  esac
  # The plugin needs only what every desktop has; the renderer also reads and writes
  # audio files with libsndfile, which a system may lack.
  if command -v ldd >/dev/null 2>&1; then
    for tool in "$here"/bin/*; do
      missing=$(ldd "$tool" 2>/dev/null | sed -n 's/^[[:space:]]*\([^ ]*\) => not found.*/\1/p' | tr '\n' ' ')
      [ -z "$missing" ] ||
        echo "Note: $(basename "$tool") needs ${missing}(install it with your package manager)."
    done
  fi
}

case "${1:-}" in
  "") install_all ;;
  --uninstall) uninstall ;;
  -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' ;;
  *)
    echo "usage: $0 [--uninstall]" >&2
    exit 2
    ;;
esac
