#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and benchmark the project.
# Only packages that are missing are installed; nothing is fetched from anywhere else.
set -euo pipefail

PKGS=(
  g++ cmake ninja-build pkg-config
  dpf-source                 # CLAP ABI headers
  juce-modules-source-data   # VST3 interface headers
  libcairo2-dev libx11-dev fonts-dejavu-core
  libstb-dev libsndfile1-dev
  libfftw3-dev               # the analyser's transform (libfftw3f.a, linked into the plugin)
  libgtest-dev libbenchmark-dev
  xvfb xauth libxtst-dev     # a real X server for the editor tests, and XTest to drive it
  locales                    # localedef and its sources: the locale test builds a decimal-comma locale
  clang libclang-rt-14-dev   # the fuzz targets (libFuzzer)
  clang-format               # the format check (scripts/check-format.sh)
  zam-plugins                # a third-party CLAP plugin the host harness is checked against
  liblilv-dev lv2-dev lsp-plugins-lv2  # an LV2 peer for the plugin benchmark, loaded through lilv
  ardour                     # a real DAW loading the VST3 module (headless ardour7-lua session)
)
if [ "${1:-}" = "--with-qtractor" ]; then PKGS+=(qtractor); fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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
