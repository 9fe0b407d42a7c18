#!/usr/bin/env bash
# Builds the library and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install_dependencies.sh
# The suite must finish within 30 minutes on two cores. Line tables (-g1) keep
# file and line in every sanitizer report at a fraction of the cost of full
# debug info, and test programs linked as fixed-address executables skip the
# start-up relocation of their large data tables, which every one of the
# several hundred test processes would otherwise pay. Test programs compile at
# -O1: their code only drives the library, which keeps -O2. Warnings in the
# project's own code fail the build, so none can land.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELLA_SANITIZE=ON \
  -DKORVELLA_BUILD_TESTS=ON -DKORVELLA_BUILD_BENCH=ON -DKORVELLA_TEST_COMPILE_OPTIONS=-O1 \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS=-no-pie -DKORVELLA_WERROR=ON
cmake --build build/sanitize -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each fuzz target runs 20 s here, so the whole run stays within a 30-minute
# budget on two cores; a longer session is KORVELLA_FUZZ_SECONDS=<s> ./tools/test.sh.
export KORVELLA_FUZZ_SECONDS="${KORVELLA_FUZZ_SECONDS:-20}"
ctest --test-dir build/sanitize -j"$(nproc)" --output-on-failure
