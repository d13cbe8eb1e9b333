#!/usr/bin/env bash
# The packages where users are: a bare Debian 12 root (debootstrap --variant=minbase),
# into which
#   1. `apt-get install ./orvel-eq_VERSION_amd64.deb` alone must bring what the plugin
#      and the tools need, and no compiler or -dev package;
#   2. the plugin then loads from /usr/lib/clap and /usr/lib/vst3 (oeq-loadcheck: dlopen,
#      factory, an instance, one processed block, through CLAP and through VST3);
#   3. `oeq-render` renders its demo and `oeq-editor-png` draws the editor;
#   4. with the .deb purged, the tarball's install.sh run by a normal user puts a
#      plugin under their home that loads and renders, and --uninstall takes it away.
# The bare root is made once and kept in OEQ_FRESH_ROOT_CACHE (default
# /var/cache/orvel-eq/bookworm-minbase); every run works on a copy of it.
# Needs root (chroot, debootstrap) and Debian's mirror. Packs BUILD (default build/)
# with scripts/package.sh first.
# Usage: scripts/fresh-root-check.sh [BUILD]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
cache=${OEQ_FRESH_ROOT_CACHE:-/var/cache/orvel-eq/bookworm-minbase}
[ "$(id -u)" = 0 ] || { echo "fresh-root-check.sh: needs root (chroot, debootstrap)" >&2; exit 1; }
fail() {
  echo "!! fresh root: $*" >&2
  exit 1
}
t0=$SECONDS

bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/package.sh" "$build"
# shellcheck source=/dev/null
. "$build/packaging/files.sh"
v=$OEQ_VERSION
deb="$build/packages/orvel-eq_${v}_amd64.deb"
top="orvel-eq-$v-linux-x86_64"
tarball="$build/packages/$top.tar.gz"

# The mirror this machine's apt uses for Debian itself.
mirror=$(grep -hoE '^(URIs:[[:space:]]*|deb[[:space:]]+)https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -oE 'https?://[^[:space:]]+' | sed -n 1p || true)
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
if [ ! -x "$cache/usr/bin/apt-get" ]; then
  echo "== fresh root: debootstrap --variant=minbase bookworm from $mirror into $cache"
  rm -rf "$cache.new"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase bookworm "$cache.new" "$mirror" >"$cache.log" 2>&1 ||
    fail "debootstrap failed: $(tail -n 20 "$cache.log")"
  rm -rf "$cache"
  mv "$cache.new" "$cache"
fi

root=$(mktemp -d /var/tmp/oeq-fresh-root.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$cache/." "$root/"
mount -t proc proc "$root/proc" || fail "cannot mount /proc in the root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb %s-security bookworm-security main\n' \
  "$mirror" "$mirror" "$mirror" >"$root/etc/apt/sources.list"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  LANG=C.UTF-8 "$@"; }
as_user() { chroot --userspec=oeq-user:oeq-user "$root" env -i PATH=/usr/bin:/bin \
  HOME=/home/oeq-user LANG=C.UTF-8 sh -c "cd && $1"; }
cp "$deb" "$tarball" "$OEQ_LOADCHECK" "$root/tmp/"
chmod 644 "$root/tmp/$(basename "$tarball")"

# 1. The .deb alone, as a user installs it (recommended packages included).
in_root apt-get update -qq
in_root dpkg-query -W -f '${Package}\n' | sort >"$root/tmp/before"
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$root/tmp/apt.log" 2>&1 ||
  fail "apt-get install of the .deb failed: $(tail -n 20 "$root/tmp/apt.log")"
in_root dpkg-query -W -f '${Package}\n' | sort >"$root/tmp/after"
brought=$(comm -13 "$root/tmp/before" "$root/tmp/after" | tr '\n' ' ')
echo "== fresh root: the .deb brought $brought"
if tr ' ' '\n' <<<"$brought" | grep -E -e '-dev$' -e '^(gcc|g\+\+|cpp|clang|llvm|binutils|make|cmake)(-[0-9.]+)?$'; then
  fail "installing the .deb brought a compiler or -dev package"
fi

# 2. The plugin where the .deb put it, through both ABIs.
in_root /tmp/oeq-loadcheck /usr/lib/clap/OrvelEQ.clap "/usr/lib/vst3/Orvel EQ.vst3" ||
  fail "the installed plugin does not load"

# 3. The tools on the PATH.
in_root sh -c 'cd /tmp && oeq-render >/tmp/render.log 2>&1 && oeq-editor-png -o /tmp/editor.png' ||
  fail "the tools failed: $(cat "$root/tmp/render.log")"
[ "$(head -c 4 "$root/tmp/orvel-eq-demo.wav")" = RIFF ] || fail "oeq-render wrote no WAV file"
[ -s "$root/tmp/editor.png" ] || fail "oeq-editor-png wrote no picture"

# 4. The tarball for a normal user, with the .deb gone (its libraries stay).
in_root apt-get purge -y -qq orvel-eq >/dev/null
[ ! -e "$root/usr/lib/clap/OrvelEQ.clap" ] || fail "purging the .deb left the plugin"
in_root useradd -m oeq-user
as_user "tar -xzf /tmp/$(basename "$tarball") && ./$top/install.sh" || fail "install.sh failed"
as_user '/tmp/oeq-loadcheck ~/.clap/OrvelEQ.clap ~/.vst3/"Orvel EQ.vst3"' ||
  fail "the plugin install.sh put under the home does not load"
as_user '~/.local/bin/oeq-render >/dev/null && test "$(head -c 4 orvel-eq-demo.wav)" = RIFF' ||
  fail "the renderer install.sh put under the home does not render"
as_user "./$top/install.sh --uninstall && test ! -e ~/.clap && test ! -e ~/.vst3 && test -z \"\$(ls ~/.local/bin)\"" ||
  fail "install.sh --uninstall left files behind"
echo "fresh root: PASS ($((SECONDS - t0)) s)"
