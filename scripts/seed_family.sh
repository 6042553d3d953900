#!/usr/bin/env bash
# Writes a data folder holding a family's past (a million records of history and today's
# family beside it, as the start-up benchmark measures it) into DIR, then measures the
# start over it once. Open it with: scripts/run.sh --data-dir DIR
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
export CXX="${CXX:-clang++-19}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=ON
cmake --build build-bench --parallel 2 --target kestrova_bench
KESTROVA_FAMILY_DIR="$1" QT_QPA_PLATFORM=offscreen \
    build-bench/bin/kestrova_bench --benchmark_filter='StartToFirstPage/history:1' --benchmark_repetitions=1
