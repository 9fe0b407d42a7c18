#!/bin/sh
# Regenerates the liquid spinodal table of the Cavestri solution model with the
# library's own R1234YF equation of state: builds the generator program and
# writes src/vlefluid/solutions/generated/cavestri_spinodal_table.cpp.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-spinodal-table"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target generate_spinodal_table -j3 >/dev/null
out="$root/src/vlefluid/solutions/generated/cavestri_spinodal_table.cpp"
"$build/tools/spinodal_table/generate_spinodal_table" "$out.new"
mv "$out.new" "$out"
