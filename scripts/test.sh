#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Extra CMake settings may be given in KESTROVA_CMAKE_ARGS (CI turns warnings into errors).
#
# The tests build without optimisation (Debug, line tables only) in their own folder:
# that compiles a fifth faster, the tests still run in about a minute, and the
# optimised program that scripts/run.sh builds in build/ is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# clang compiles our template-heavy sources in two thirds of g++'s time; a build folder
# keeps the compiler it was first made with.
export CXX="${CXX:-clang++-19}"
# shellcheck disable=SC2086
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_BUILD_TESTS=ON -DKESTROVA_BUILD_BENCH=ON \
  ${KESTROVA_CMAKE_ARGS:-}
cmake --build build-test --parallel "$(nproc)"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
