#!/usr/bin/env bash
# Installs what is missing, builds the family's server and starts it. Arguments are
# passed to it (--data DIR, --address ADDRESS, --port N, --public-address HOST,
# --certificate FILE --key FILE, --print-fingerprint).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CXX="${CXX:-clang++-19}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target kestrova-server
exec build/bin/kestrova-server "$@"
