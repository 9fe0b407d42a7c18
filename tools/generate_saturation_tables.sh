#!/bin/sh
# Regenerates the compiled-in saturation tables with the library's own table
# computation: builds the generator program and writes
# src/vlefluid/helmholtz/generated/saturation_tables.{h,cpp}.
# Usage: tools/generate_saturation_tables.sh [NAME ...]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-saturation-tables"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target generate_saturation_tables -j3 >/dev/null
out="$root/src/vlefluid/helmholtz/generated"
"$build/tools/saturation_tables/generate_saturation_tables" "$out/saturation_tables.cpp.new" \
  "$out/saturation_tables.h.new" "$@"
mv "$out/saturation_tables.cpp.new" "$out/saturation_tables.cpp"
mv "$out/saturation_tables.h.new" "$out/saturation_tables.h"
