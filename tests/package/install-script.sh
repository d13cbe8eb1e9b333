#!/usr/bin/env bash
# install.sh writes only its own files: a symbolic link left or planted at a name it
# once used for its temporary files (OrvelEQ.clap.oeq-new -> a file elsewhere) is not
# written through, and a folder where a file is to go stops the install with a message
# and a non-zero status, before anything is installed. Run as root and, when run as
# root, again as the user nobody, each with a HOME of their own; the package is a small
# stand-in (install.sh copies files, whatever they hold).
# Usage: install-script.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/oeq-install-script.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() {
  echo "!! $*" >&2
  exit 1
}

pkg="$work/pkg"
mkdir -p "$pkg/Orvel EQ.vst3/Contents/x86_64-linux" "$pkg/bin"
cp "$src/packaging/install.sh" "$pkg/"
echo "plugin object" >"$pkg/OrvelEQ.clap"
echo "bundle object" >"$pkg/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so"
echo "a tool" >"$pkg/bin/oeq-render"
chmod -R a+rX "$pkg"

users=(self)
[ "$(id -u)" != 0 ] || users+=(nobody)
for who in "${users[@]}"; do
  home="$work/home-$who"
  outside="$work/outside-$who"
  mkdir -p "$home/.clap" "$home/.local/bin" "$home/.vst3" "$outside/bundle"
  echo "precious" >"$outside/file"
  echo "precious too" >"$outside/tool"
  chmod 644 "$outside/file" "$outside/tool"
  as=()
  if [ "$who" = nobody ]; then
    # Everything the user could write, so that nothing but install.sh's care keeps it.
    chown -R nobody:nogroup "$home" "$outside"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  run() { "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" sh "$pkg/install.sh" "$@"; }

  # Links at the temporary names the install used to write through.
  ln -s "$outside/file" "$home/.clap/OrvelEQ.clap.oeq-new"
  ln -s "$outside/tool" "$home/.local/bin/oeq-render.oeq-new"
  ln -s "$outside/bundle" "$home/.vst3/Orvel EQ.vst3.oeq-new"
  run >"$work/log" 2>&1 || fail "$who: install.sh failed: $(cat "$work/log")"
  [ "$(cat "$outside/file")" = precious ] || fail "$who: the install wrote through a link"
  [ "$(cat "$outside/tool")" = "precious too" ] || fail "$who: the install wrote through a link"
  [ "$(stat -c %a "$outside/file" "$outside/tool" | tr '\n' ' ')" = "644 644 " ] ||
    fail "$who: the install changed the mode of a file elsewhere"
  [ -z "$(ls -A "$outside/bundle")" ] || fail "$who: the install wrote into a folder elsewhere"
  cmp -s "$pkg/OrvelEQ.clap" "$home/.clap/OrvelEQ.clap" &&
    cmp -s "$pkg/bin/oeq-render" "$home/.local/bin/oeq-render" &&
    cmp -s "$pkg/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so" \
      "$home/.vst3/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so" ||
    fail "$who: the install did not put the files in place"
  [ "$(stat -c %a "$home/.clap/OrvelEQ.clap" "$home/.local/bin/oeq-render" \
    "$home/.vst3/Orvel EQ.vst3" | tr '\n' ' ')" = "755 755 755 " ] ||
    fail "$who: installed files are not executable"
  # Nothing but the install's files and the links as they were.
  want="./.clap/OrvelEQ.clap
./.clap/OrvelEQ.clap.oeq-new
./.local/bin/oeq-render
./.local/bin/oeq-render.oeq-new
./.vst3/Orvel EQ.vst3.oeq-new
./.vst3/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so"
  got=$(cd "$home" && find . ! -type d | sort)
  [ "$got" = "$want" ] || fail "$who: files after the install:"$'\n'"$got"

  # A folder where a file goes: refused with a message, nothing installed or changed.
  for target in .clap/OrvelEQ.clap .local/bin/oeq-render; do
    rm -rf "$home/.clap" "$home/.local/bin" "$home/.vst3"
    mkdir -p "$home/$target"
    echo "mine" >"$home/$target/keep"
    [ "$who" = self ] || chown -R nobody:nogroup "$home"
    status=0
    run >"$work/log" 2>&1 || status=$?
    [ $status != 0 ] || fail "$who: install.sh succeeded with a folder at ~/$target"
    grep -qF "$home/$target is a folder" "$work/log" ||
      fail "$who: no message for the folder at ~/$target: $(cat "$work/log")"
    got=$(cd "$home" && find . ! -type d | sort)
    [ "$got" = "./$target/keep" ] || fail "$who: files after the refused install:"$'\n'"$got"
  done
  echo "$who: links not followed, folders refused"
done
echo "install script: PASS"
