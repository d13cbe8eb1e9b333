#!/usr/bin/env bash
# Packs a built tree with scripts/package.sh and looks inside, as a user's system would:
# the .deb's files, fields and Depends; the tarball's one top folder; its install.sh
# into a temporary HOME (twice, as an upgrade does) and --uninstall; and the packed
# plugin loaded through both ABIs, reporting the package's version.
# Usage: check-packages.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "!! $*" >&2
  exit 1
}
# Compares two newline-separated lists, showing the difference.
same() { # what expected actual
  [ "$2" = "$3" ] || fail "$1 differ:"$'\n'"$(diff <(echo "$2") <(echo "$3") || true)"
}

bash "$src/scripts/package.sh" --no-build "$build" "$work/out"
# shellcheck source=/dev/null
. "$build/packaging/files.sh"
v=$OEQ_VERSION
deb="$work/out/orvel-eq_${v}_amd64.deb"
tarball="$work/out/orvel-eq-$v-linux-x86_64.tar.gz"
[ -f "$deb" ] && [ -f "$tarball" ] || fail "package.sh did not write $deb and $tarball"
loader=$OEQ_LOADCHECK
tools="oeq-editor-png
oeq-editor-window
oeq-render"

# The .deb: exactly these files, owned by root.
same "the .deb's files" "./usr/bin/oeq-editor-png
./usr/bin/oeq-editor-window
./usr/bin/oeq-render
./usr/lib/clap/OrvelEQ.clap
./usr/lib/vst3/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so
./usr/share/doc/orvel-eq/README.md
./usr/share/doc/orvel-eq/copyright" "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)"
[ -z "$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root"')" ] ||
  fail "files in the .deb not owned by root"
same "the .deb's name fields" "orvel-eq $v amd64" "$(dpkg-deb -f "$deb" Package Version Architecture | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')"
# Depends: run-time libraries only, the three the plugin and the renderer build on
# among them, and nothing a build needs.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort)
for p in libcairo2 libx11-6 libsndfile1; do
  grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $depends"
done
if grep -E -e '-dev$' -e '^(gcc|g\+\+|cpp|clang|make|cmake)' <<<"$depends"; then
  fail "Depends names a build package"
fi

# The packed objects: the two copies of the plugin are one file that travels, and it
# is the version the package says.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
clap="$work/root/usr/lib/clap/OrvelEQ.clap"
bundle="$work/root/usr/lib/vst3/Orvel EQ.vst3"
cmp "$clap" "$bundle/Contents/x86_64-linux/Orvel EQ.so" || fail "the bundle holds another object"
bash "$src/packaging/check-plugin-object.sh" "$clap"
"$loader" "$clap" "$bundle" | tee "$work/load.txt"
[ "$(grep -c " version=$v\( \|$\)" "$work/load.txt")" = 2 ] ||
  fail "the plugin does not report the package's version $v"

# The tarball: one top folder with the plugin, the bundle, the tools and install.sh.
top="orvel-eq-$v-linux-x86_64"
same "the tarball's files" "$top/LICENSE
$top/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so
$top/OrvelEQ.clap
$top/README.md
$top/bin/oeq-editor-png
$top/bin/oeq-editor-window
$top/bin/oeq-render
$top/install.sh" "$(tar -tzf "$tarball" | grep -v '/$' | sort)"
[ -z "$(tar -tzf "$tarball" | grep -v "^$top/")" ] || fail "the tarball has more than one top folder"

# install.sh for a user: into a fresh HOME, then again over it (an upgrade), then away.
mkdir "$work/x" "$work/home"
tar -C "$work/x" -xzf "$tarball"
installed() { (cd "$work/home" && find . -type f | sort); }
want="./.clap/OrvelEQ.clap
./.local/bin/oeq-editor-png
./.local/bin/oeq-editor-window
./.local/bin/oeq-render
./.vst3/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so"
for round in install upgrade; do
  HOME="$work/home" sh "$work/x/$top/install.sh" >"$work/install.txt" ||
    fail "install.sh failed ($round): $(cat "$work/install.txt")"
  same "the files of the $round" "$want" "$(installed)"
done
grep -q "not on your PATH" "$work/install.txt" || fail "install.sh did not say ~/.local/bin is off PATH"
for t in $tools; do
  [ -x "$work/home/.local/bin/$t" ] || fail "$t not executable after install"
done
"$loader" "$work/home/.clap/OrvelEQ.clap" "$work/home/.vst3/Orvel EQ.vst3"
# Another plugin in the same folders stays where it is.
touch "$work/home/.clap/Other.clap"
HOME="$work/home" sh "$work/x/$top/install.sh" --uninstall
same "the files left after --uninstall" "./.clap/Other.clap" "$(installed)"
rm "$work/home/.clap/Other.clap"
HOME="$work/home" sh "$work/x/$top/install.sh" --uninstall
[ ! -e "$work/home/.clap" ] && [ ! -e "$work/home/.vst3" ] || fail "empty plugin folders left behind"
status=0
HOME="$work/home" sh "$work/x/$top/install.sh" --bogus 2>/dev/null || status=$?
[ $status = 2 ] || fail "install.sh --bogus: exit status $status, want 2"
echo "packages: PASS"
