#!/usr/bin/env bash
# Builds Tarnell (optimised, with debug information) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVISTO_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target tarnell
exec build/release/tarnell/tarnell
