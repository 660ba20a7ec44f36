#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing,
# then configures and builds into build/. Sourced by run.sh and test.sh.
set -euo pipefail

QUILLOT2_PACKAGES=(
  cmake g++ make pkg-config
  libcurl4-openssl-dev libssl-dev zlib1g-dev rapidjson-dev
  qt6-base-dev qt6-webengine-dev libgl-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11
  libgtest-dev xvfb xauth openssl fonts-dejavu-core curl
  tzdata qt6-qpa-plugins
  # The benchmarks, which the test build compiles: Google Benchmark, and liboauth as the
  # signature's peer.
  libbenchmark-dev liboauth-dev
  # clang: fuzz/run.sh and the clang compile test (libFuzzer's runtime comes with it).
  clang
  # The menu entry's and the AppStream data's validators, and what CPack needs for the packages
  # test (dpkg-shlibdeps).
  desktop-file-utils appstream dpkg-dev
  # The text's length as the service counts it: NFC and grapheme clusters, and the top-level
  # domains of the URLs it holds.
  libutf8proc-dev publicsuffix
)

quillot2_install_missing() {
  local missing=()
  for p in "${QUILLOT2_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

quillot2_build() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Sets the array named $1 to the configure argument that puts ccache in front of the compiler,
# when ccache is installed (a developer's machine); empty otherwise (a fresh machine, CI), where
# the builds go on without it.
quillot2_compiler_cache() {
  local -n _args=$1
  _args=()
  if command -v ccache >/dev/null 2>&1; then
    _args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
}
