#!/usr/bin/env bash
# Writes into DIR a year of a family: three children on three computers (sessions,
# commands, activities, transactions, daily summaries, a heartbeat a minute while a
# computer is on and the children's movements, about a million documents) with today's
# family beside it and the first child signed in on its computer; then measures the start
# over it. A folder seeded before is kept and only measured again.
# Open it with: scripts/run.sh --data-dir DIR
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
    build-bench/bin/kestrova_bench --benchmark_filter='StartToFirstPage/history:1'
