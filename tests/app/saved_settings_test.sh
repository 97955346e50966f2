#!/usr/bin/env bash
# Starts Tonarium with a settings file an earlier release wrote (tests/app/fixtures: JACK chosen,
# the window moved to 240,130, the metronome at 97 bpm) under a virtual display and the JACK dummy
# server, and checks that all of it loads: the device it names runs, the window opens where it
# was, and after the window is moved and the application quit (SIGINT) the file holds the same
# keys, the new corner, the same device choice and the processor state with the metronome still
# at 97 bpm.
#   saved_settings_test.sh <app folder> <output folder>
set -euo pipefail

app_dir=$1
out_dir=$2
fixture="$(dirname "$0")/fixtures/Tonarium.settings"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" "$@"
fi

mkdir -p "$out_dir"
work=$(mktemp -d /tmp/tonarium-settings-XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$XDG_CONFIG_HOME"
cp "$fixture" "$XDG_CONFIG_HOME/Tonarium.settings"
export JACK_DEFAULT_SERVER="tonarium-settings-$$" JACK_NO_AUDIO_RESERVATION=1

jack_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
settings="$XDG_CONFIG_HOME/Tonarium.settings"
fail() { echo "saved settings: FAILED: $*"; [ -f "$log" ] && { echo "--- log:"; cat "$log"; }; exit 1; }

wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The value of one key of the settings file, the processor state decoded from its base-64 form
# (a length, a dot, then six bits per character, lowest bit first) and its XML header stripped.
setting() {
  /usr/bin/python3 - "$settings" "$1" <<'PY'
import sys, xml.etree.ElementTree as tree
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
values = {v.get("name"): v for v in tree.parse(sys.argv[1]).getroot()}
value = values.get(sys.argv[2])
if value is None:
    sys.exit(1)
if sys.argv[2] != "filterState":
    child = list(value)
    print(tree.tostring(child[0]).decode() if child else value.get("val"))
    sys.exit(0)
size, _, text = value.get("val").partition(".")
data, bit = bytearray(int(size)), 0
for ch in text:
    for b in range(6):
        if bit < len(data) * 8 and (alphabet.index(ch) >> b) & 1:
            data[bit >> 3] |= 1 << (bit & 7)
        bit += 1
print(data[8:].rstrip(b"\0").decode())
PY
}

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out_dir/jackd.txt" 2>&1 &
jack_pid=$!
wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the JACK dummy server did not start"

"$app_dir/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
app_pid=$!

wait_for 30 grep -q "audio: prepared at 48000 Hz, 256 samples" "$log" 2>/dev/null || fail "the saved JACK device was not prepared"
wait_for 30 xdotool search --name '^Tonarium$' >/dev/null || fail "no window named Tonarium"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
position=$(xdotool search --name '^Tonarium$' getwindowgeometry | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p' | head -n 1)
[ "$position" = "240,130" ] || fail "the window opened at $position, not at its saved corner 240,130"

# The user moves the window; the new corner is what the quit must keep.
xdotool search --name '^Tonarium$' windowmove 300 200
sleep 0.5

kill -INT "$app_pid"
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application exited with status $status"
cp "$settings" "$out_dir/Tonarium.settings"

for key in filterState audioSetup shouldMuteInput windowX windowY; do
  setting "$key" >/dev/null || fail "the saved settings lost the key $key"
done
devices=$(setting audioSetup)
state=$(setting filterState)
[[ "$devices" == *'deviceType="JACK"'* ]] || fail "the device choice was not kept: $devices"
[[ "$devices" == *'audioOutputDeviceName="system"'* ]] || fail "the output device was not kept: $devices"
[ "$(setting windowX),$(setting windowY)" = "300,200" ] || fail "the moved window's corner was not kept: $(setting windowX),$(setting windowY)"
[[ "$state" == *'metroBpm="97.0"'* ]] || fail "the processor state was not restored: ${state:0:300}"

echo "saved settings: ok"
