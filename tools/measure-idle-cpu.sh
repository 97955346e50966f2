#!/usr/bin/env bash
# Measures what Tonarium costs while the player does little: the application's process CPU time
# (all threads, as the scheduler counted it) over an interval, as a percentage of one core, in
# three states one after the other: idle with no note, a C major chord held through the developer
# MIDI input (TONARIUM_TEST_MIDI_PIPE), and a MIDI file of changing chords playing. Runs under a
# virtual display with a clocked JACK dummy server, as the application tests do, with a fresh home.
# Usage: tools/measure-idle-cpu.sh [--layout NAME]... [seconds per state, default 30] [app folder, default build/release/app] [drop tool, default beside the app's build] [floor program, default beside the app's build]
# First it measures the floor: tonarium_idle_floor, an empty JUCE window with a JACK device whose
# callback writes silence, on the same display and server. On a virtual machine waking a thread
# costs more than an idle window's work, and the floor shows what of the figure any JUCE
# application with a running device pays here. FLOOR=0 skips it.
#   --layout NAME measures with that built-in layout active ("Wide Layout", "Meter Layout",
#   "Mobile Layout", "Teaching Layout"); repeatable, one start per layout. Without it the
#   first-start layout and the Meter layout (every analyser) are measured.
# Each figure of the application is followed by what it costs above the floor. The file's state
# checks that the file played: Space pauses it afterwards and the log must place the pause at
# least half the interval into the file.
# PER_THREAD=1 also names the threads that spent the time.
# LIVE_OUTPUT=on measures with "Publish to PipeWire" switched on in the options (a PipeWire daemon of
# the script's own, tools/lib/private-pipewire.sh), with no consumer; LIVE_OUTPUT=consumer also
# links a consumer that takes every frame (tonarium_live_consumer, beside the drop tool; its own
# time is not the application's); LIVE_OUTPUT=off leaves it off, for the figures to compare. Each
# measures the first-start layout alone unless --layout is given.
# Measure the optimised build (built here when no app folder is given); the Debug build costs
# several times more.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/layout-args.sh
set -- "${rest[@]}"
[ ${#layout_args[@]} -gt 0 ] || [ -n "${LIVE_OUTPUT:-}" ] || layouts=("" "Meter Layout")

seconds="${1:-30}"
# Without an application folder it measures the optimised build, built first as tools/run.sh
# builds it, with the drop tool and the floor program beside it.
if [ -z "${2:-}" ]; then
  source tools/lib/release-tree.sh
  build_release_tree Tonarium_Standalone drop-file tonarium_idle_floor tonarium_live_consumer
fi
app_dir="$(realpath -m "${2:-build/release/app}")"
drop_tool="$(realpath -m "${3:-$app_dir/../tools/dropfile/drop-file}")"
floor_tool="$(realpath -m "${4:-$app_dir/../tools/idlefloor/tonarium_idle_floor}")"
[ -x "$app_dir/Tonarium" ] || { echo "no application at $app_dir/Tonarium" >&2; exit 2; }
[ -x "$drop_tool" ] || { echo "no drop tool at $drop_tool (build the drop-file target)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24 -noreset' bash "$0" "${layout_args[@]}" "$seconds" "$app_dir" "$drop_tool" "$floor_tool"
fi

work=$(mktemp -d /tmp/tonarium-idle-cpu-XXXXXX)
jack_pid="" app_pid="" feeder_pid="" consumer_pid="" pipewire_pid=""
cleanup() {
  [ -n "$feeder_pid" ] && kill "$feeder_pid" 2>/dev/null || true
  [ -n "$consumer_pid" ] && kill "$consumer_pid" 2>/dev/null || true
  [ -n "$pipewire_pid" ] && pipewire_kill || true
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="tonarium-idle-cpu-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.txt" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "the JACK dummy server did not start" >&2; exit 1; }

publishing=""
if [ -n "${LIVE_OUTPUT:-}" ] && [ "$LIVE_OUTPUT" != off ]; then
  publishing=1
  consumer_tool="$(dirname "$drop_tool")/../liveconsumer/tonarium_live_consumer"
  [ "$LIVE_OUTPUT" != consumer ] || [ -x "$consumer_tool" ] || { echo "no consumer at $consumer_tool (build tonarium_live_consumer)" >&2; exit 2; }
  source tools/lib/private-pipewire.sh
  pipewire_begin "$work/pipewire" "$work/pipewire.txt"
  pipewire_start || { echo "the PipeWire daemon did not answer: $(tail -n 3 "$work/pipewire.txt")" >&2; exit 1; }
fi

# ui_centre <name>: "x y" of a control in the window's control map (TONARIUM_TEST_UI_MAP), when shown.
ui_centre() { awk -F '\t' -v n="$1" '$1 == n { print int($2 + $4 / 2), int($3 + $5 / 2); exit }' "$ui_map" 2>/dev/null; }

# publish_live: switches "Publish to PipeWire" on as a user does (the options, a search for the
# service, the wheel down to the switch, a click, Escape twice), waits for the stream and, with
# LIVE_OUTPUT=consumer, links the consumer.
publish_live() {
  local at="" done_y
  for _ in $(seq 50); do at=$(ui_centre settingsButton); [ -n "$at" ] && break; sleep 0.1; done
  xdotool mousemove ${at% *} ${at#* } click 1
  for _ in $(seq 50); do at=$(ui_centre optionsDone); [ -n "$at" ] && break; sleep 0.1; done
  [ -n "$at" ] || { echo "the options did not open" >&2; exit 1; }
  done_y=${at#* }
  sleep 0.5
  xdotool type --delay 50 PipeWire
  xdotool key Return
  at=$(ui_centre optionsSearch)
  xdotool mousemove $((${at% *} + 400)) $((${at#* } + 200)) # over the page, for the wheel
  for _ in $(seq 30); do
    at=$(ui_centre liveOutputSwitch)
    [ -n "$at" ] && [ "${at#* }" -lt $((done_y - 60)) ] && break
    xdotool click 5
    sleep 0.2
  done
  xdotool mousemove ${at% *} ${at#* } click 1
  wait_for_log 'stream announced as "Tonarium"'
  xdotool key Escape sleep 0.3 key Escape
  if [ "$LIVE_OUTPUT" = consumer ]; then
    "$consumer_tool" Tonarium >"$work/consumer.txt" 2>&1 &
    consumer_pid=$!
    for _ in $(seq 100); do grep -q linked "$work/consumer.txt" && break; sleep 0.1; done
    grep -q linked "$work/consumer.txt" || { echo "the consumer did not link: $(cat "$work/consumer.txt")" >&2; exit 1; }
  fi
}

# A type-0 file of one minute at 120 beats per minute: a chord a beat, eight chords in turn.
/usr/bin/python3 tools/lib/chords-midi.py "$work/chords.mid" --velocity 90 --ticks 96 --count 120 \
  60,64,67 57,60,64 53,57,60,65 55,59,62,67 52,55,60,64 50,53,57,60 55,59,62,65 48,55,60,64

# thread_times <pid>: a line per live thread, "id<TAB>nanoseconds<TAB>name<TAB>runs": the time the
# scheduler ran it so far, to the nanosecond, and how many times it was put on a core (a wake-up
# each, for a thread that sleeps between them). The clock ticks of /proc/<pid>/stat are sampled at
# the timer interrupt and swing by a third from one interval to the next at the 2 % this measures.
thread_times() {
  local task stat
  for task in /proc/"$1"/task/*; do
    stat=$(cat "$task/schedstat" 2>/dev/null) || continue
    printf '%s\t%s\t%s\t%s\n' "${task##*/}" "${stat%% *}" "$(cat "$task/comm" 2>/dev/null)" "${stat##* }"
  done
}

# cpu_ticks <pid>: user plus system clock ticks of the whole process so far, dead threads included.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure <label>: the process CPU over the interval, as a percentage of one core: the scheduler's
# time of its threads (a thread that ends inside the interval takes its time with it), the clock
# ticks beside it, and the times a second its threads were put on a core: the wake-ups, which on
# an idle window cost more than the work they do and, unlike the time, hardly depend on the load. With PER_THREAD=1 the threads that took any of it (threads of one name
# summed).
measure() {
  local before_times after_times before after start end
  before_times=$(thread_times "$app_pid")
  before=$(cpu_ticks "$app_pid"); start=$(date +%s%N)
  sleep "$seconds"
  after=$(cpu_ticks "$app_pid"); end=$(date +%s%N)
  after_times=$(thread_times "$app_pid")
  local hz; hz=$(getconf CLK_TCK)
  # Per thread: the time since the first reading, or since its start when it began in between.
  # Printed with %.0f: mawk's %d stops at 2^31, so a thread's 2.15 s of nanoseconds would cap it.
  local per_thread
  per_thread=$({ printf '%s\n' "$before_times" | sed 's/^/-/'; printf '%s\n' "$after_times"; } \
    | awk -F'\t' '
        /^-/ { sub(/^-/, "", $1); was[$1] = $2; runs[$1] = $4; next }
        { printf "%.0f\t%s\t%.0f\n", $2 - ($1 in was ? was[$1] : 0), $3, $4 - ($1 in runs ? runs[$1] : 0) }')
  local line
  line=$(printf '%s\n' "$per_thread" \
    | awk -F'\t' -v t=$((after - before)) -v hz="$hz" -v ns=$((end - start)) -v label="$1" -v floor="${floor_percent:-}" '
        { total += $1; runs += $3 }
        END {
          percent = 100.0 * total / ns
          above = floor == "" ? "" : sprintf(", %.2f %% above the floor", percent - floor)
          printf "%.4f\t  %-22s %5.2f %% of a core%s (clock ticks: %.1f %%), %.0f wake-ups a second\n", percent, label, percent, above, 100.0 * t / hz / (ns / 1e9), runs / (ns / 1e9) }')
  last_percent=${line%%$'\t'*}
  printf '%s\n' "${line#*$'\t'}"
  if [ "${PER_THREAD:-0}" = 1 ]; then
    printf '%s\n' "$per_thread" \
      | awk -F'\t' -v ns=$((end - start)) '
          { sum[$2] += $1; runs[$2] += $3 }
          END { for (n in sum) if (sum[n] > 0) printf "      %5.2f %%  %5.0f/s  %s\n", 100.0 * sum[n] / ns, runs[n] / (ns / 1e9), n }' \
      | sort -rn
  fi
}

wait_for_log() {
  for _ in $(seq 300); do grep -q -- "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "not in the log within 30 s: $1" >&2
  exit 1
}

if [ "${FLOOR:-1}" != 0 ]; then
  if [ -x "$floor_tool" ]; then
    "$floor_tool" >"$work/floor.txt" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do grep -q "running" "$work/floor.txt" 2>/dev/null && break; sleep 0.1; done
    grep -q "running" "$work/floor.txt" || { echo "the floor program found no device: $(cat "$work/floor.txt")" >&2; exit 1; }
    sleep 3
    echo "the floor, an empty JUCE window with a running JACK device, $seconds s (load $(cut -d' ' -f1 /proc/loadavg)):"
    measure "nothing at all"
    floor_percent=$last_percent
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  else
    echo "no floor program at $floor_tool (build tonarium_idle_floor), measuring without it" >&2
  fi
fi

for layout in "${layouts[@]}"; do
  home="$work/home${layout// /-}"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state"
  mkdir -p "$XDG_CONFIG_HOME/Tonarium"
  log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
  if [ -n "$layout" ]; then
    printf '%s' "$layout" >"$XDG_CONFIG_HOME/Tonarium/default-preset.txt"
    printf '%s' "$layout" >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
  fi
  pipe="$home/midi-in"
  mkfifo "$pipe"
  export TONARIUM_TEST_MIDI_PIPE="$pipe"
  ui_map="$home/ui-map.txt"
  [ -z "$publishing" ] || export TONARIUM_TEST_UI_MAP="$ui_map"

  "$app_dir/Tonarium" >"$work/stdout.txt" 2>&1 &
  app_pid=$!
  wait_for_log "window: first frame painted"
  wait_for_log "MIDI: enabled input 'Tonarium Test Input'"
  [ -z "$publishing" ] || publish_live
  # Start-up work (instrument loading, the first layout save) is not what is measured.
  sleep 3
  window=$(xdotool search --name '^Tonarium$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"

  echo "${layout:-first-start layout}${LIVE_OUTPUT:+, live output $LIVE_OUTPUT}, ${WIDTH}x$HEIGHT, $seconds s per state (load $(cut -d' ' -f1 /proc/loadavg)):"
  measure "idle, no note"

  # The pipe stays open for the whole interval: the chord is held, not re-struck.
  exec 3>"$pipe"
  printf '\x90\x3c\x64\x40\x64\x43\x64' >&3
  sleep 1
  measure "a chord held"
  printf '\x80\x3c\x00\x80\x40\x00\x80\x43\x00' >&3
  exec 3>&-

  "$drop_tool" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$work/chords.mid" >"$work/drop.txt" 2>&1 \
    || { echo "the MIDI file could not be dropped: $(cat "$work/drop.txt")" >&2; exit 1; }
  loaded=""
  for _ in $(seq 100); do xdotool search --name '^Tonarium .*chords\.mid$' >/dev/null 2>&1 && loaded=1 && break; sleep 0.1; done
  [ -n "$loaded" ] || { echo "the dropped MIDI file did not load" >&2; exit 1; }
  xdotool windowfocus --sync "$window" key space
  wait_for_log "MIDI file: playing from"
  sleep 1
  measure "a MIDI file playing"
  xdotool windowfocus --sync "$window" key space
  wait_for_log "MIDI file: paused at"
  paused_at=$(sed -n 's/.*MIDI file: paused at \([0-9.]*\) s.*/\1/p' "$log" | tail -1)
  awk -v at="$paused_at" -v s="$seconds" 'BEGIN { exit !(at >= s / 2) }' \
    || { echo "the MIDI file did not play through the interval: paused at $paused_at s" >&2; exit 1; }

  if [ -n "$consumer_pid" ]; then
    echo "  the consumer took $(tail -n 1 "$work/consumer.txt")"
    kill "$consumer_pid" 2>/dev/null || true
    wait "$consumer_pid" 2>/dev/null || true
    consumer_pid=""
  fi
  kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  rm -f "$pipe"
done
