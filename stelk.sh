#!/usr/bin/env bash
# Builds and runs Stelk, or builds it and runs its tests, on Debian 12.
#   ./stelk.sh run [datafile]   install what is missing, build (release), start
#   ./stelk.sh test             install what is missing, build, run all tests headless
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev qt6-multimedia-dev
  qt6-image-formats-plugins libgl-dev libgtest-dev libgmock-dev libbenchmark-dev ccache
  fonts-liberation fonts-dejavu-core libxml2-utils qpdf poppler-utils librsvg2-bin libzip-dev)
# Only the tests need these: a second reader of the workbooks we write.
TEST_PACKAGES=(python3-openpyxl)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages. Run as root:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  run)
    shift
    install_missing "${PACKAGES[@]}"
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTELK_BUILD_TESTS=OFF
    cmake --build build/release --target stelk -j "$jobs"
    exec build/release/stelk "$@"
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTELK_BUILD_TESTS=ON
    cmake --build build/test -j "$jobs"
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build/test --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 run [datafile] | test" >&2
    exit 2
    ;;
esac
