#!/usr/bin/env bash
# A normal user's install from source: a user without root rights copies the sources,
# configures with the defaults, builds and runs `cmake --install`; every installed file
# must land under their home (the install would fail on any folder outside it), the
# plugin, the bundle and the three tools among them, and the plugin must load from there.
# Run as root (as the tests and CI are), the user is `nobody` with a home of its own;
# run as anyone else, that user with a temporary HOME.
# Usage: user-install.sh SOURCE_DIR CACHE_DIR
#   CACHE_DIR  a folder for the user's compiler cache (used when ccache is installed),
#              kept between runs so a second run builds quickly
set -euo pipefail
src=$1
cache=$2
home=$(mktemp -d /tmp/oeq-user-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
fail() {
  echo "!! $*" >&2
  exit 1
}

# The user's own copy of the sources (no build folders, no git history).
mkdir "$home/src"
tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$home/src" -xf -
mkdir -p "$cache"
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$home" "$cache"
  chmod 755 "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
user() {
  "${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
    CCACHE_DIR="$cache" CCACHE_BASEDIR="$home" "$@"
}

[ "$(user id -u)" != 0 ] || fail "the install runs as root"
# A build folder inside a private one (a clone under mktemp -d, say) is out of the user's
# reach: the cache then lives in the user's home for this run only.
if ! user test -w "$cache"; then
  cache="$home/ccache"
  user mkdir "$cache"
fi
user cmake -S "$home/src" -B "$home/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DOEQ_BUILD_TESTS=OFF -DOEQ_BUILD_BENCH=OFF "${launcher[@]}" >"$home/configure.log" ||
  fail "configure failed: $(tail -n 20 "$home/configure.log")"
user cmake --build "$home/build" -j2 >"$home/build.log" ||
  fail "build failed: $(tail -n 30 "$home/build.log")"
user cmake --install "$home/build" >"$home/install.log" 2>&1 ||
  fail "install failed: $(cat "$home/install.log")"

# Every file the install wrote is under the user's home, and these are among them.
manifest="$home/build/install_manifest.txt"
outside=$(grep -v "^$home/" "$manifest" || true)
[ -z "$outside" ] || fail "installed outside $home:"$'\n'"$outside"
for f in ".clap/OrvelEQ.clap" ".vst3/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so" \
  .local/bin/oeq-render .local/bin/oeq-editor-png .local/bin/oeq-editor-window; do
  grep -qxF "$home/$f" "$manifest" && [ -f "$home/$f" ] || fail "$f not installed"
done
sed "s/^/installed /" "$manifest"; echo
user "$home/build/packaging/oeq-loadcheck" "$home/.clap/OrvelEQ.clap" "$home/.vst3/Orvel EQ.vst3"
echo "user install: PASS"
