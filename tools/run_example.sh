#!/usr/bin/env bash
# Builds the library (optimised release) and runs the example hosts against it.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install_dependencies.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKORVELLA_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"
./build/release/examples/korvella_host
./build/release/examples/korvella_vlefluid_host
