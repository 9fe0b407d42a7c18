#!/bin/sh
# Regenerates the XTR data set: converts the equations of carbon monoxide,
# sulfur dioxide and dry air (outside the compiled-in database) into a scratch
# folder, builds the fitting program and writes src/gas/generated/xtr_data.cpp
# and xtr_report.md.
# Usage: tools/generate_xtr_data.sh [DATA_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/work/shared/data}
build="$root/build-xtr-data"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$root/tools/generate_helmholtz_fluids.py" --data "$data/fluids" --out "$scratch" \
  CarbonMonoxide=CARBONMONOXIDE SulfurDioxide=SULFURDIOXIDE Air=AIR
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TOOLS=ON -DKORVELLA_BUILD_TESTS=OFF \
  -DKORVELLA_BUILD_EXAMPLES=OFF -DKORVELLA_FUZZ=OFF >/dev/null
cmake --build "$build" --target generate_xtr_data -j3 >/dev/null
"$build/tools/xtr_data/generate_xtr_data" --data "$data" --scratch "$scratch" \
  "$root/src/gas/generated/xtr_data.cpp" "$root/src/gas/generated/xtr_report.md"
