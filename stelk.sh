#!/usr/bin/env bash
# Builds and runs Stelk, or builds it and runs its tests, on Debian 12.
#   ./stelk.sh run [datafile]   install what is missing, build (release), start
#   ./stelk.sh test             install what is missing, build, run all tests headless
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev qt6-multimedia-dev
  qt6-image-formats-plugins libgl-dev libgtest-dev libgmock-dev libbenchmark-dev ccache
  fonts-dejavu-core libxml2-utils qpdf poppler-utils librsvg2-bin libzip-dev
  libfreexl-dev libgif-dev)
# Only the tests need these: a second reader of the workbooks and of the GIF
# pictures we write; a machine font of another version than the program's
# own type, whose subsets the PDF tests embed.
TEST_PACKAGES=(python3-openpyxl imagemagick fonts-liberation)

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

# Where clang is installed, the fuzz programs of the file readers are built
# (only they and the readers they instrument) and each runs a few seconds
# from the seed corpus: the test fixtures and the inputs that once broke a
# reader. A reader change that crashes, hangs or stops them from linking
# fails here.
fuzz_smoke() {
  command -v clang++ >/dev/null 2>&1 || { echo "clang not found: fuzz programs not built"; return 0; }
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTELK_BUILD_TESTS=OFF
  grep -q '^STELK_HAVE_LIBFUZZER:INTERNAL=1' build/fuzz/CMakeCache.txt ||
    { echo "clang has no libFuzzer here: fuzz programs not built"; return 0; }
  local targets=()
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"
  # libFuzzer adds the inputs it finds to its first corpus folder: a copy.
  rm -rf build/fuzz/corpus && mkdir -p build/fuzz/corpus
  cp tests/data/* fuzz/crashes/* build/fuzz/corpus/
  for t in "${targets[@]}"; do
    echo "fuzzing $t"
    "build/fuzz/fuzz/$t" build/fuzz/corpus -max_total_time=4 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix=build/fuzz/ 2>"build/fuzz/$t.log" || { tail -n 60 "build/fuzz/$t.log"; return 1; }
  done
  planted_child_faults
}

# The .xls reader runs FreeXL in a child process, whose faults the program
# only reports as a damaged workbook. A fault planted in that child (one
# that kills it, one that the address sanitizer reports) must fail the
# fuzz run and leave the input behind; otherwise the step above would pass
# blind to them.
planted_child_faults() {
  local kind dir
  for kind in abort overread; do
    echo "fuzzing fuzz_xls with a planted $kind in the workbook reading child"
    dir=build/fuzz/planted-$kind
    rm -rf "$dir" && mkdir -p "$dir/corpus"
    cp tests/data/xlwt_types.xls "$dir/corpus/"
    # The stacks are not needed: the fault is known.
    if ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0" STELK_FUZZ_CHILD_FAULT=$kind build/fuzz/fuzz/fuzz_xls "$dir/corpus" -max_total_time=4 -timeout=20 \
      -rss_limit_mb=2048 -artifact_prefix="$dir/" 2>"$dir.log"; then
      tail -n 20 "$dir.log"
      echo "the planted $kind in the workbook reading child did not fail the fuzz run"
      return 1
    fi
    # The run failed on the child, and the input kept is the workbook whose
    # child was made to fault.
    grep -q "The workbook reading child" "$dir.log" && cmp -s "$dir"/crash-* tests/data/xlwt_types.xls || {
      tail -n 20 "$dir.log"
      echo "the planted $kind in the workbook reading child left no input behind"
      return 1
    }
  done
}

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
    fuzz_smoke
    ;;
  *)
    echo "usage: $0 run [datafile] | test" >&2
    exit 2
    ;;
esac
