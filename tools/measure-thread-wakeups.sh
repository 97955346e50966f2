#!/usr/bin/env bash
# Measures how often each thread of a running process wakes and what processor time it takes over
# an interval: for every thread in /proc/<pid>/task, its voluntary context switches a second (the
# times it went to sleep and was woken again: a thread that blocks until there is work adds none
# while there is none), its involuntary ones (taken off a core while it still ran) and its CPU time
# (utime + stime of its stat) as a percentage of one core. Threads are listed by id and name, the
# most wakeful first; one that started inside the interval counts from its start and is marked
# "new", one that ended inside it is left out.
# Usage: tools/measure-thread-wakeups.sh [--tsv] <pid> [seconds, default 10]
#   e.g. tools/measure-thread-wakeups.sh "$(pidof Tonarium)" 20 while the application sits idle;
#   tests/app/idle_threads_test.sh runs it on the application in six idle states.
#   --tsv prints "id<TAB>name<TAB>wake-ups<TAB>involuntary<TAB>ticks<TAB>seconds" a thread, the counts
#   over the interval as they are, for a script to bound them.
# A thread of the application is named by what started it ("Pack loader", "Test MIDI pipe",
# "tonarium-live-o"); Linux keeps 15 bytes of a name, and a thread given a longer one, or none,
# carries the process's name, as libjack's threads and the main thread do.
set -euo pipefail

tsv=""
if [ "${1:-}" = --tsv ]; then
  tsv=1
  shift
fi
pid="${1:?usage: $0 [--tsv] <pid> [seconds]}"
seconds="${2:-10}"
[ -d "/proc/$pid/task" ] || { echo "no process $pid" >&2; exit 2; }

# counts: a line a live thread, "id<TAB>voluntary<TAB>involuntary<TAB>utime+stime<TAB>name". The
# name in stat stands in parentheses and may hold spaces, so the fields after it are counted from
# the closing one.
counts() {
  local task status stat name
  for task in /proc/"$pid"/task/*; do
    # A thread that ends between two reads is left out.
    if ! status=$(cat "$task/status" 2>/dev/null) || ! stat=$(cat "$task/stat" 2>/dev/null) \
      || ! name=$(cat "$task/comm" 2>/dev/null); then
      continue
    fi
    printf '%s\t%s\t%s\t%s\t%s\n' "${task##*/}" \
      "$(printf '%s\n' "$status" | awk '/^voluntary_ctxt_switches/ { print $2 }')" \
      "$(printf '%s\n' "$status" | awk '/^nonvoluntary_ctxt_switches/ { print $2 }')" \
      "$(printf '%s\n' "${stat##*) }" | awk '{ print $12 + $13 }')" \
      "$name"
  done
}

before=$(counts)
start=$(date +%s%N)
sleep "$seconds"
after=$(counts)
end=$(date +%s%N)
[ -d "/proc/$pid/task" ] || { echo "process $pid ended inside the interval" >&2; exit 1; }

elapsed=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
per_thread=$({ printf '%s\n' "$before" | sed 's/^/-/'; printf '%s\n' "$after"; } \
  | awk -F'\t' '
      /^-/ { sub(/^-/, "", $1); v[$1] = $2; n[$1] = $3; t[$1] = $4; next }
      { fresh = !($1 in v); printf "%s\t%s\t%d\t%d\t%d\t%s\n", $1, $5, $2 - v[$1], $3 - n[$1], $4 - t[$1], fresh ? "new" : "" }')

if [ -n "$tsv" ]; then
  printf '%s\n' "$per_thread" | awk -F'\t' -v s="$elapsed" 'BEGIN { OFS = "\t" } { print $1, $2, $3, $4, $5, s }'
  exit 0
fi

hz=$(getconf CLK_TCK)
echo "process $pid ($(cat "/proc/$pid/comm")), $elapsed s (load $(cut -d' ' -f1 /proc/loadavg)):"
printf '%8s  %-16s %10s %10s %7s\n' id thread wake-ups/s forced/s "% core"
# Sorted on the wake-ups, which come before the name so that a name's spaces cannot move them.
printf '%s\n' "$per_thread" \
  | awk -F'\t' -v s="$elapsed" -v hz="$hz" '
      { printf "%012.1f\t%8s  %-16s %10.1f %10.1f %7.2f %s\n", $3 / s, $1, $2, $3 / s, $4 / s, 100.0 * $5 / hz / s, $6 }' \
  | sort -rn | cut -f2-
printf '%s\n' "$per_thread" \
  | awk -F'\t' -v s="$elapsed" -v hz="$hz" '
      { wakes += $3; forced += $4; ticks += $5 }
      END { printf "%8s  %-16s %10.1f %10.1f %7.2f\n", "", "all", wakes / s, forced / s, 100.0 * ticks / hz / s }'
