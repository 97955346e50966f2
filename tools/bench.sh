#!/usr/bin/env bash
# Builds the benchmarks in an optimised tree (build/bench) and runs them; arguments go to
# Google Benchmark (e.g. --benchmark_filter=Detect).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/bench-tree.sh
build_bench_tree tonarium_bench
# The window benches (a take's snapshot, the frame of a whole window) need an X display: without
# one they have no window to paint, so a virtual one is started when none is set.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1200x24 -noreset' build/bench/bench/tonarium_bench "$@"
fi
exec build/bench/bench/tonarium_bench "$@"
