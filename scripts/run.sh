#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its embedded back end.
# Arguments are passed to the program (--data-dir DIR, --edition web).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# clang compiles our template-heavy sources in two thirds of g++'s time; a build folder
# keeps the compiler it was first made with.
export CXX="${CXX:-clang++-19}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target kestrova
exec build/bin/kestrova "$@"
