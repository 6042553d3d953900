#!/usr/bin/env bash
# Writes into DIR a year of a family: three children on three computers (sessions,
# commands, activities, transactions, daily summaries, a heartbeat a minute while a
# computer is on and the children's movements, about a million documents) with today's
# family beside it and the first child signed in on this computer (its device record
# under this computer's machine id, so the program opens on the child's main page); then
# measures the program's start over it. A folder seeded before is kept and only measured
# again. BUILD names the build folder (build-bench by default).
# Open it with: scripts/run.sh --data-dir DIR
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
export CXX="${CXX:-clang++-19}"
BUILD="${BUILD:-build-bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=ON
cmake --build "$BUILD" --parallel 2 --target kestrova_bench kestrova
KESTROVA_FAMILY_DIR="$1" QT_QPA_PLATFORM=offscreen \
    "$BUILD"/bin/kestrova_bench --benchmark_filter='ProgramStart/year:1'
