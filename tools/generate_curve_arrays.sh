#!/bin/sh
# Regenerates the curve tables of the curve-array refrigerants by fitting them
# to the library's own models: builds the generator program and writes
# src/vlefluid/interpolation/generated/curve_array_<fluid>.cpp.
# Usage: tools/generate_curve_arrays.sh [TABLE ...]   (R744 R134a R1234yf R410A R407C R718)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-curve-arrays"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target generate_curve_arrays -j3 >/dev/null
"$build/tools/curve_arrays/generate_curve_arrays" "$root/src/vlefluid/interpolation/generated" "$@"
