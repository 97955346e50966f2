#!/usr/bin/env bash
# Every thread the application starts sleeps while it has nothing to do. The application sits idle
# in six states: the first-start layout, a MIDI file loaded and paused, the options open with live
# output switched on (no consumer) and then off, the options closed again, and the Meter layout
# (every analyser). In each, tools/measure-thread-wakeups.sh counts every thread's wake-ups over
# an interval; the tables are kept in thread-wakeups.txt. A thread named by the application or its
# libraries (the pack loader, the developer MIDI input, the live output's loop) wakes at most once
# a second: one waiting for work wakes never. JUCE's timer thread, which wakes about four times for
# each timer due (the display's refresh at 60 a second among them), stays under 600 a second. The
# threads named as the process is are the window's own (its frames are measured elsewhere) and
# libjack's (the device's clock); they are listed, not bounded. Bounds are rates over the
# measured interval, loose enough for a loaded machine.
#   idle_threads_test.sh <app folder> <drop tool> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../../tools/lib/private-pipewire.sh"

app_dir=$1
drop_tool=$2
app_begin idle-threads "$3" "$@"
measure="$(dirname "$0")/../../tools/measure-thread-wakeups.sh"
seconds=${IDLE_SECONDS:-10} # of each state's interval
trap 'pipewire_kill; app_cleanup' EXIT
pipewire_begin "$work/pipewire" "$out_dir/pipewire.txt"
pipewire_start || fail "the PipeWire daemon did not answer: $(tail -n 5 "$out_dir/pipewire.txt")"
: >"$out_dir/thread-wakeups.txt"

# measure_state <name>: the thread table over the interval, kept and checked.
measure_state() {
  local table
  table=$("$measure" --tsv "$app_pid" "$seconds") || fail "($1) the threads could not be measured"
  {
    echo "$1 (load $(cut -d' ' -f1 /proc/loadavg)):"
    printf '%s\n' "$table" \
      | awk -F'\t' -v hz="$(getconf CLK_TCK)" '{ printf "%012.1f\t  %8s  %-16s %8.1f wake-ups/s %6.2f %% core\n", $3 / $6, $1, $2, $3 / $6, 100 * $5 / hz / $6 }' \
      | sort -rn | cut -f2-
  } | tee -a "$out_dir/thread-wakeups.txt"
  check_table "$1" "$table"
}

# check_table <state> <table>: each thread's rate against its bound.
check_table() {
  local state=$1 id name wakes measured rate bound
  while IFS=$'\t' read -r id name wakes _ _ measured; do
    case "$name" in
      Tonarium) continue ;;
      "JUCE Timer") bound=600 ;;
      *) bound=1 ;;
    esac
    rate=$(awk -v w="$wakes" -v s="$measured" 'BEGIN { printf "%.1f", w / s }')
    awk -v r="$rate" -v b="$bound" 'BEGIN { exit !(r <= b) }' \
      || fail "($state) the thread $id \"$name\" woke $rate times a second, more than $bound"
  done <<<"$2"
}

use_ui_map
start_jack
make_midi_pipe
use_home first-start
start_until_painted "$app_dir"
sleep 3 # start-up's own work (the instrument loading, the first layout save) is not measured
measure_state "first-start layout"

# A MIDI file loaded, played a moment and paused.
window_geometry
drop_chords "$drop_tool" 40
xdotool windowfocus --sync "$WINDOW" key space
wait_for 10 grep -q "MIDI file: playing from" "$log" || fail "Space did not play the file"
sleep 1
xdotool windowfocus --sync "$WINDOW" key space
wait_for 10 grep -q "MIDI file: paused at" "$log" || fail "Space did not pause the file"
sleep 2
measure_state "a MIDI file paused"

# Live output switched on and off again from the options, which stay open.
open_options_at PipeWire
scroll_options_to liveOutputSwitch
click_on liveOutputSwitch
wait_for 20 grep -q 'stream announced as "Tonarium"' "$log" || fail "live output did not start"
sleep 1
measure_state "the options open, live output on"
click_on liveOutputSwitch
sleep 3
measure_state "the options open, live output switched off"
xdotool key Escape sleep 0.3 key Escape
sleep 2
measure_state "live output switched off, the options closed"
quit_app

use_home meter
printf 'Meter Layout' >"$XDG_CONFIG_HOME/Tonarium/default-preset.txt"
printf 'Meter Layout' >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
start_until_painted "$app_dir"
sleep 3
measure_state "Meter layout"
quit_app
