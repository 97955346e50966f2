#!/usr/bin/env bash
# Reads a dense MIDI file of about a million events once per fresh process, the way the first
# file dropped on the window is read, and prints each run and the median rate. Arguments: the
# number of runs (default 9), then anything for taskset (e.g. "-c 7") to pin the runs.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-9}"
shift || true
source tools/lib/bench-tree.sh
build_bench_tree tonarium_cold_midi_read
tool=build/bench/bench/tonarium_cold_midi_read
file=build/bench/dense-1m.mid
[ -f "$file" ] || "$tool" --write 1000000 "$file"

pin=()
[ $# -gt 0 ] && pin=(taskset "$@")
results=$(for _ in $(seq "$runs"); do "${pin[@]}" "$tool" "$file" 2>/dev/null; done)
echo "$results"
median() {
  echo "$results" | awk -v f="$1" '{ print $f }' | sort -n |
    awk -v what="$2" '{ v[NR] = $1 } END { printf "median %.2f million events %s over %d runs\n", v[int((NR + 1) / 2)], what, NR }'
}
median 6 "per second"
median 12 "per CPU second (user and system)"
