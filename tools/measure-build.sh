#!/usr/bin/env bash
# Times a cold build of everything the test command builds (Debug, tests on) without the compile
# cache, from a fresh clone of a commit, as the README's figure is measured. Prints the wall time,
# the CPU time of the whole build (user + sys of every compiler and linker: less sensitive to other
# load on the machine than wall time) and the slowest steps from ninja's log.
# Usage: tools/measure-build.sh [cores, default 0,1] [jobs, default one per core] [commit, default HEAD]
#   On a busy machine, `tools/measure-build.sh 0-7 4` still gives a fair CPU figure; CPU / 2 is
#   then the floor of a two-core wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

cores="${1:-0,1}"
cores_count=$(taskset -c "$cores" nproc)
jobs="${2:-$cores_count}"
commit=$(git rev-parse --short "${3:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q --no-hardlinks . "$work/src"
git -C "$work/src" checkout -q "$commit"

export CCACHE_DISABLE=1
# Configured as tools/test.sh configures build/debug: the commit's own options, or this tree's for
# a commit from before they were kept in one place.
if [ -f "$work/src/tools/lib/test-tree.sh" ]; then
  source "$work/src/tools/lib/test-tree.sh"
else
  source tools/lib/test-tree.sh
fi
taskset -c "$cores" cmake -S "$work/src" -B "$work/build" "${test_tree_options[@]}" >/dev/null
/usr/bin/time -f "%e %U %S" -o "$work/time.txt" taskset -c "$cores" cmake --build "$work/build" -j"$jobs" \
  >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; exit 1; }

read -r wall user sys <"$work/time.txt"
awk -v w="$wall" -v u="$user" -v s="$sys" -v c="$cores" -v j="$jobs" -v r="$commit" -v l="$(cut -d' ' -f1 /proc/loadavg)" \
  'BEGIN { printf "cold build of %s on cores %s, %d jobs: wall %.0f s, cpu %.0f s (user %.0f + sys %.0f); two-core floor %.1f min; load before %s\n", r, c, j, w, u + s, u, s, (u + s) / 2 / 60, l }'
echo "slowest steps (s):"
# Read to its end: head leaving early would end sort with SIGPIPE, and the script with it.
awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$work/build/.ninja_log" | sort -rn | awk 'NR <= 15'
awk 'NR > 1 { t += ($2 - $1) / 1000 } END { printf "sum of step times: %.0f s\n", t }' "$work/build/.ninja_log"
