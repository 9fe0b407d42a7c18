#!/bin/sh
# Builds tools/spline_tables/table_check.cpp against a built library and runs
# it in a temporary data folder; arguments go to the program (checks:
# saturation, random, roundtrip, critical, sigma; count=N states per check).
# KORVELLA_LIBRARY names the library (default: build/release's).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
library=${KORVELLA_LIBRARY:-$root/build/release/lib/linux64/libKorvella.so}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
${CXX:-c++} -O2 -std=c++20 -I"$root/include" "$root/tools/spline_tables/table_check.cpp" \
  "$library" -Wl,-rpath,"$(dirname "$library")" -o "$tmp/table_check"
mkdir "$tmp/data"
"$tmp/table_check" "$tmp/data" "$@"
