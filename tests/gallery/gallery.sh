#!/bin/sh
# Renders every graph window on the shared fixtures at its own size and at
# 60 % of it into PNG pictures with one index.html, each picture beside
# what the figure check finds in it.
#
#   tests/gallery/gallery.sh [OUTPUT-FOLDER] [CAPTION...]
#
# Builds the gallery program in build/gallery (tests on, Release) unless
# STELK_BUILD names a build folder that has it.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/gallery/pictures}
[ $# -gt 0 ] && shift
build=${STELK_BUILD:-$root/build/gallery}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTELK_BUILD_TESTS=ON
fi
cmake --build "$build" --target figuregallery -j 4
QT_QPA_PLATFORM=offscreen "$build/tests/figuregallery" "$out" "$root/tests/data" "$@"
echo "gallery: $out/index.html"
