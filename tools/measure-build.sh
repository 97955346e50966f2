#!/usr/bin/env bash
# Times a cold build of everything the test command builds (Debug, tests on) on two cores without
# the compile cache, from a fresh clone of the current commit, as the README's figure is measured.
# Usage: tools/measure-build.sh [cores, default 0,1]
set -euo pipefail
cd "$(dirname "$0")/.."

cores="${1:-0,1}"
jobs=$(( $(tr ',' '\n' <<<"$cores" | wc -l) ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q --no-hardlinks . "$work/src"
git -C "$work/src" checkout -q "$(git rev-parse HEAD)"

export CCACHE_DISABLE=1
taskset -c "$cores" cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTONARIUM_BUILD_TESTS=ON >/dev/null
start=$(date +%s.%N)
taskset -c "$cores" cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v c="$cores" -v r="$(git rev-parse --short HEAD)" 'BEGIN { printf "cold build on cores %s: %.0f s (%s)\n", c, e - s, r }'
