#!/bin/sh
# Regenerates KorvellaDataPath/AmWa.dat, the water-ammonia mixture table,
# with the older mixture model's own tabulation: 50 pressure levels from
# 5e4 Pa to 1e7 Pa, 50 saturation nodes and 50 composition nodes, water on
# the upper saturation curve.
# Usage: tools/generate_mixture_table.sh
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-mixture-table"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target generate_mixture_table -j3 >/dev/null
"$build/tools/mixture_tables/generate_mixture_table" "$root/KorvellaDataPath" 5e4 1e7 50 50 50
