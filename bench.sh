#!/usr/bin/env bash
# Builds Oculent in release mode and runs every benchmark; each prints its figure beside the
# figure of the program a user would compare it with, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-bench -j4
for bench in build-bench/bench/*_bench; do
    printf '\n=== %s\n' "$(basename "$bench")"
    "$bench"
done
