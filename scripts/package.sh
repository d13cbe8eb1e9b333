#!/usr/bin/env bash
# Builds a Release and packs it, into BUILD/packages/:
#   orvel-eq_VERSION_amd64.deb           the plugin in /usr/lib/clap, the VST3 bundle in
#                                        /usr/lib/vst3, the tools in /usr/bin, README
#                                        and licence in /usr/share/doc/orvel-eq
#   orvel-eq-VERSION-linux-x86_64.tar.gz one folder: plugin, bundle, bin/ with the tools,
#                                        install.sh (into ~/.clap, ~/.vst3, ~/.local/bin)
# VERSION is the project's version in the top CMakeLists.txt. The .deb depends on the
# run-time packages of the libraries the packed objects name (dpkg-shlibdeps), so
# nothing -dev.
#
# Usage: scripts/package.sh [--no-build] [BUILD [OUT]]
#   BUILD       build folder (default build/ beside the sources)
#   OUT         where the packages go (default BUILD/packages)
#   --no-build  pack what BUILD holds already (it must be built), configure nothing
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_it=1
if [ "${1:-}" = "--no-build" ]; then build_it=0; shift; fi
build=${1:-"$here/build"}
out=${2:-"$build/packages"}

if [ $build_it = 1 ]; then
  bash "$here/scripts/install-deps.sh" package
  # As scripts/run.sh: a new build folder leaves out the tests and benchmarks.
  opts=()
  [ -f "$build/CMakeCache.txt" ] || opts=(-DOEQ_BUILD_TESTS=OFF -DOEQ_BUILD_BENCH=OFF)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${opts[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target oeq_package_files >/dev/null
fi
files="$build/packaging/files.sh"
[ -f "$files" ] || { echo "package.sh: $files missing: configure and build $build first" >&2; exit 1; }
# shellcheck source=/dev/null
. "$files"
if [ $build_it = 0 ] && ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is not a Release build" >&2
  exit 1
fi
for f in "$OEQ_CLAP" "${OEQ_TOOLS[@]}"; do
  [ -f "$f" ] || { echo "package.sh: $f not built" >&2; exit 1; }
done

# Nothing is packed that would not load on another desktop.
bash "$here/packaging/check-plugin-object.sh" "$OEQ_CLAP" >/dev/null

version=$OEQ_VERSION
name=orvel-eq
deb="$out/${name}_${version}_amd64.deb"
top="$name-$version-linux-x86_64"
tarball="$out/$top.tar.gz"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"
# Files get the time of the last commit when the sources are a git tree, so packing
# the same sources twice gives the same files.
mtime=$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)

# Puts the plugin, the bundle and the tools into a tree: $1 plugin folder, $2 bundle
# folder, $3 tool folder. Symbol tables are stripped; the dynamic ones stay.
lay_out() {
  local so="$2/Orvel EQ.vst3/Contents/x86_64-linux/Orvel EQ.so" t
  install -d "$1" "$(dirname "$so")" "$3"
  install -m 755 "$OEQ_CLAP" "$1/OrvelEQ.clap"
  install -m 755 "$OEQ_CLAP" "$so"
  for t in "${OEQ_TOOLS[@]}"; do install -m 755 "$t" "$3/"; done
  strip --strip-unneeded "$1/OrvelEQ.clap" "$so" "$3"/*
}

# The Debian package.
root="$stage/deb"
lay_out "$root/usr/lib/clap" "$root/usr/lib/vst3" "$root/usr/bin"
doc="$root/usr/share/doc/$name"
install -d "$doc"
install -m 644 "$here/README.md" "$doc/README.md"
{
  printf 'Orvel EQ %s\nCopyright: corvane\nLicense: GPL-3.0-or-later\n\n' "$version"
  cat "$here/LICENSE"
} >"$doc/copyright"
chmod 644 "$doc/copyright"
# dpkg-shlibdeps wants a source package around the objects it reads.
mkdir -p "$stage/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$name" "$name" >"$stage/shlibs/debian/control"
mapfile -t objects < <(find "$root/usr/lib" "$root/usr/bin" -type f)
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "${objects[@]/#/-e}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
install -d "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: amd64
Maintainer: corvane
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: five-band stereo mastering equaliser (CLAP and VST3 plugin)
 Orvel EQ is a five-band stereo mastering equaliser after the brannic-audio
 BL340: a low bell, three fully parametric mids and a high shelf or bell,
 with a relay-style bypass, a gain range switch and an output level. One
 shared object loads as a CLAP plugin (/usr/lib/clap) and as a VST3 module
 (/usr/lib/vst3), with its own editor window. The command-line renderer
 oeq-render runs it over audio files without a DAW.
EOF
find "$root" -exec touch -h -d "@$mtime" {} +
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The tarball: one top folder, installed by its install.sh.
tree="$stage/tar/$top"
lay_out "$tree" "$tree" "$tree/bin"
install -m 755 "$here/packaging/install.sh" "$tree/install.sh"
install -m 644 "$here/README.md" "$here/LICENSE" "$tree/"
tar -C "$stage/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
  -czf "$tarball" "$top"

echo "== packages of Orvel EQ $version in $out:"
ls -l "$deb" "$tarball" | awk '{print "   " $5 " bytes  " $NF}'
