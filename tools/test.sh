#!/usr/bin/env bash
# Sets up what is missing, builds everything in build/debug and runs every test, the window and
# application tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONARIUM_BUILD_TESTS=ON >/dev/null
cmake --build build/debug -j"$(nproc)"
xvfb-run -a -s '-screen 0 1600x1000x24' \
  ctest --test-dir build/debug --output-on-failure -j"$(nproc)" "$@"
