#!/usr/bin/env bash
# The committed seeds and regression inputs are what tools/fuzz-seeds.py writes: an input added or
# changed by hand, or a fixture the script reads changed since, would be lost or undone at the
# script's next run.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 tools/fuzz-seeds.py "$out"
status=0
for kind in seeds regressions; do
  diff -r "$out/$kind" "fuzz/$kind" || status=1
done
[ "$status" -eq 0 ] || echo "fuzz inputs differ from what tools/fuzz-seeds.py writes (left: the script's)" >&2
exit "$status"
