#!/usr/bin/env bash
# Sets up what is missing, builds everything in build/debug and runs every test, the window and
# application tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
source tools/lib/test-tree.sh
cmake -S . -B build/debug "${test_tree_options[@]}" >/dev/null
cmake --build build/debug -j"$(nproc)"
# The display resets whenever its last client leaves, which clears what a test's window manager
# left on the root window (its check property would make the next tests think one still runs).
xvfb-run -a -s '-screen 0 1600x1000x24' \
  ctest --test-dir build/debug --output-on-failure -j"$(nproc)" "$@"
