#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Extra CMake settings may be given in KESTROVA_CMAKE_ARGS (CI turns warnings into errors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=ON -DKESTROVA_BUILD_BENCH=ON \
  ${KESTROVA_CMAKE_ARGS:-}
cmake --build build --parallel "$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
