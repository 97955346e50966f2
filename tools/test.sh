#!/usr/bin/env bash
# Sets up what is missing, builds everything in build/debug and runs every test, the window and
# application tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
source tools/lib/test-tree.sh
cmake -S . -B build/debug "${test_tree_options[@]}" >/dev/null
cmake --build build/debug -j"$(nproc)"
# -noreset: an X server resets when its last client leaves, and a test connecting meanwhile is
# dropped (an I/O error or SIGPIPE as it starts); between two tests' windows that happened now
# and then (9 of 300 short clients here, none with it). What a test's window manager leaves on the
# root then stays, as on a desktop whose manager was quit: the code and the tests tell a manager
# that runs from one that has gone.
xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' \
  ctest --test-dir build/debug --output-on-failure -j"$(nproc)" "$@"
