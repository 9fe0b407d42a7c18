#!/bin/sh
# Refits the liquid database's water record to this library's own water:
# builds tools/liquid_water_fit and writes src/liquid/generated/liquid_water_fit.json.
# Then run tools/generate_liquid_database.py.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-liquid-water-fit"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target liquid_water_fit -j3 >/dev/null
"$build/tools/liquid_water_fit/liquid_water_fit" "$root/src/liquid/generated/liquid_water_fit.json"
