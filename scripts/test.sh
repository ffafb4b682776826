#!/usr/bin/env bash
# Builds everything and runs every test: the unit, dialog and process tests under
# AddressSanitizer and UndefinedBehaviorSanitizer with a smoke run of every benchmark
# (each once at its smallest size: label bench_smoke), the same tests again in the
# optimised configuration that scripts/run.sh builds for users (RelWithDebInfo: faults
# that only the optimiser shows), then the libFuzzer targets (clang) over their seed
# corpora. Every tree is built with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVISTO_SANITIZE=ON -DORVISTO_BENCH=ON -DORVISTO_WERROR=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/release-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVISTO_BENCH=OFF -DORVISTO_WERROR=ON
cmake --build build/release-tests -j "$jobs"
ctest --test-dir build/release-tests --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVISTO_FUZZ=ON -DORVISTO_GUI=OFF -DORVISTO_TESTS=OFF -DORVISTO_WERROR=ON
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
