#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Extra CMake settings may be given in KESTROVA_CMAKE_ARGS (CI turns warnings into errors).
#
# The tests build as the program ships (RelWithDebInfo: -O2, line tables only) in their
# own folder, so they check the code users run: a read of an unset member or a write into
# a half-destroyed widget may do no harm unoptimised and misbehave at -O2. The tests' own
# code is not optimised (tests/CMakeLists.txt). Measured with clang 19, one unit at a
# time: a library unit at -O2 compiles in about twice its unoptimised time (-O1 saves
# almost nothing over -O2), a test unit at -O1 in three times; so this build costs about
# 1.6 times an unoptimised one, against 2.4 times with optimised tests. The program that
# scripts/run.sh builds in build/ is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# clang compiles our template-heavy sources in two thirds of g++'s time; a build folder
# keeps the compiler it was first made with.
export CXX="${CXX:-clang++-19}"
# shellcheck disable=SC2086
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=ON -DKESTROVA_BUILD_BENCH=ON \
  ${KESTROVA_CMAKE_ARGS:-}
cmake --build build-test --parallel "$(nproc)"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
