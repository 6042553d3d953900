#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its embedded back end.
# Arguments are passed to the program (--data-dir DIR, --edition web).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target kestrova
exec build/bin/kestrova "$@"
