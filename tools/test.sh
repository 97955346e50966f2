#!/usr/bin/env bash
# Sets up what is missing, builds everything in build/debug and runs every test, the window and
# application tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
# Clang, with the precompiled headers it makes good use of, builds everything in about half of
# GCC's time; the sanitizer builds use it too. GCC builds the project as well. The benchmarks are
# compiled here too, though only tools/bench.sh runs them, so they keep up with the code.
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONARIUM_BUILD_TESTS=ON -DTONARIUM_BUILD_BENCH=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/debug -j"$(nproc)"
xvfb-run -a -s '-screen 0 1600x1000x24' \
  ctest --test-dir build/debug --output-on-failure -j"$(nproc)" "$@"
