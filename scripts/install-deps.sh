#!/usr/bin/env bash
# Installs the Debian packages a task needs. Only packages that are missing are
# installed; nothing is fetched from anywhere else.
# Usage: scripts/install-deps.sh [build|package|test] [--with-qtractor]
#   build    (default) building the plugin and the tools, and rendering (scripts/run.sh)
#   package  build, and making the .deb and the tarball (scripts/package.sh)
#   test     package, and everything the tests, benchmarks, fuzzing, the format check,
#            the sanitizer builds and the fresh-root check use (scripts/test.sh, CI)
#   --with-qtractor  adds qtractor (scripts/qtractor-scan.sh; it pulls in Qt)
set -euo pipefail

BUILD=(
  g++ cmake ninja-build pkg-config
  dpf-source                 # CLAP ABI headers
  juce-modules-source-data   # VST3 interface headers
  libcairo2-dev libx11-dev
  libstb-dev                 # stb_image's header (its decoder is compiled into the plugin)
  libsndfile1-dev            # the renderer reads and writes audio files
  libfftw3-dev               # the analyser's transform (libfftw3f.a, linked into the plugin)
)
PACKAGE=(
  dpkg-dev                   # dpkg-shlibdeps: the .deb's Depends from the built objects
)
TEST=(
  fonts-dejavu-core          # "Sans" for the editor's text in the pictures the tests check
  libgtest-dev libbenchmark-dev
  xvfb xauth libxtst-dev     # a real X server for the editor tests, and XTest to drive it
  locales                    # localedef and its sources: the locale test builds a decimal-comma locale
  clang libclang-rt-14-dev   # the fuzz targets (libFuzzer)
  clang-format               # the format check (scripts/check-format.sh)
  zam-plugins                # a third-party CLAP plugin the host harness is checked against
  liblilv-dev lv2-dev lsp-plugins-lv2  # an LV2 peer for the plugin benchmark, loaded through lilv
  ardour                     # a real DAW loading the VST3 module (headless ardour7-lua session)
  debootstrap                # a bare Debian 12 root for the package check (scripts/fresh-root-check.sh)
)

PKGS=("${BUILD[@]}")
for arg in "$@"; do
  case "$arg" in
    build) ;;
    package) PKGS+=("${PACKAGE[@]}") ;;
    test) PKGS+=("${PACKAGE[@]}" "${TEST[@]}") ;;
    --with-qtractor) PKGS+=(qtractor) ;;
    *) echo "usage: $0 [build|package|test] [--with-qtractor]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PKGS[@]}"; do
  # The status compared whole (a pipe into grep -q can fail under pipefail when grep
  # quits before the writer is done).
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
