#!/usr/bin/env bash
# Times Tonarium's start-up: from exec to a painted window with the audio device running, under a
# virtual display with a clocked JACK dummy server (as the application smoke test runs it). Each
# round starts the application with a fresh home folder, reads the log's "audio: prepared" and
# "window: first frame painted" lines (millisecond time stamps), counts the later of the two from
# the moment of exec, then stops the application. Prints every round, the median and the p95.
# Usage: tools/measure-startup.sh [--layout NAME]... [rounds, default 11] [app folder, default build/release/app]
#   Without an app folder it measures the optimised build, built first as tools/run.sh builds it.
#   --layout NAME starts every round with that built-in layout active ("Wide Layout", "Meter
#   Layout", "Mobile Layout", "Teaching Layout"), as a user who chose it as the start-up layout;
#   given more than once, the rounds alternate between the layouts and each gets its own figures.
#   Without it the rounds start on the first-start layout.
#   With rounds 1 and a display and JACK server already running, one call is one start, for
#   timing the whole process from outside.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/layout-args.sh
set -- "${rest[@]}"

rounds="${1:-11}"
if [ -z "${2:-}" ]; then
  source tools/lib/release-tree.sh
  build_release_tree Tonarium_Standalone
fi
app_dir="$(realpath -m "${2:-build/release/app}")"
[ -x "$app_dir/Tonarium" ] || { echo "no application at $app_dir/Tonarium" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' bash "$0" "${layout_args[@]}" "$rounds" "$app_dir"
fi

work=$(mktemp -d /tmp/tonarium-startup-XXXXXX)
jack_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  [ -n "${KEEP_STARTUP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

export JACK_NO_AUDIO_RESERVATION=1
if ! jack_lsp >/dev/null 2>&1; then
  export JACK_DEFAULT_SERVER="tonarium-startup-$$"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.txt" 2>&1 &
  jack_pid=$!
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
fi

# Milliseconds since the epoch of a log line's local time stamp, "YYYY-MM-DD HH:MM:SS.mmm | text".
stamp_ms() {
  local line
  line=$(grep -m1 -F -- "$2" "$1" 2>/dev/null) || return 1
  local when="${line%% | *}"
  echo $(( $(date -d "${when%.*}" +%s) * 1000 + 10#${when##*.} ))
}

declare -A results_of
for round in $(seq "$rounds"); do
 for layout in "${layouts[@]}"; do
  home="$work/home$round${layout// /-}"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state"
  mkdir -p "$HOME"
  log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
  if [ -n "$layout" ]; then
    # The start-up layout as the layout menu stores it: a preset name, seeded on first start.
    mkdir -p "$XDG_CONFIG_HOME/Tonarium"
    printf '%s' "$layout" >"$XDG_CONFIG_HOME/Tonarium/default-preset.txt"
    printf '%s' "$layout" >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
  fi

  start_ms=$(date +%s%3N)
  "$app_dir/Tonarium" >"$work/stdout$round.txt" 2>&1 &
  app_pid=$!

  prepared="" painted=""
  for _ in $(seq 600); do
    [ -z "$prepared" ] && prepared=$(stamp_ms "$log" "audio: prepared at") || true
    [ -z "$painted" ] && painted=$(stamp_ms "$log" "window: first frame painted") || true
    [ -n "$prepared" ] && [ -n "$painted" ] && break
    sleep 0.02
  done
  kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""

  label="${layout:-first-start layout}"
  if [ -z "$prepared" ] || [ -z "$painted" ]; then
    echo "round $round ($label): no running device and painted window within 12 s"
    continue
  fi
  ready=$(( prepared > painted ? prepared : painted ))
  results_of[$label]+="$(( ready - start_ms )) "
  [ "$rounds" -gt 1 ] && echo "round $round ($label): $(( ready - start_ms )) ms (device $(( prepared - start_ms )) ms, first frame $(( painted - start_ms )) ms)"
 done
done

[ ${#results_of[@]} -gt 0 ] || exit 1
for layout in "${layouts[@]}"; do
  label="${layout:-first-start layout}"
  read -r -a results <<<"${results_of[$label]:-}"
  [ ${#results[@]} -gt 0 ] || { echo "$label: no start measured"; continue; }
  median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  p95=$(printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { i = int(NR * 0.95 + 0.999); if (i < 1) i = 1; print v[i] }')
  echo "start-up to a running device and a painted window ($label): median ${median} ms, p95 ${p95} ms over ${#results[@]} starts (load $(cut -d' ' -f1 /proc/loadavg))"
done
