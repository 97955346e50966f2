#!/usr/bin/env bash
# Starts Tonarium under a virtual display with a clocked JACK dummy server, checks that it opens
# its window, runs an audio device and writes its log, keeps a screenshot, presses a key with the
# mouse and checks it lights and is named, then asks it to quit
# (SIGINT, which the application turns into a normal quit) and checks it exits cleanly.
#   smoke_test.sh <app folder> <output folder>
set -euo pipefail

app_dir=$1
out_dir=$2

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" "$@"
fi

mkdir -p "$out_dir"
work=$(mktemp -d /tmp/tonarium-smoke-XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"
export JACK_DEFAULT_SERVER="tonarium-smoke-$$" JACK_NO_AUDIO_RESERVATION=1

jack_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "smoke: FAILED: $*"; [ -f "$log" ] && { echo "--- log:"; cat "$log"; }; exit 1; }

# Poll a condition for up to $1 seconds.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

log="$XDG_STATE_HOME/Tonarium/Tonarium.log"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out_dir/jackd.txt" 2>&1 &
jack_pid=$!
wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the JACK dummy server did not start"

"$app_dir/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
app_pid=$!

wait_for 30 grep -q -- "--- Tonarium starting (format: Standalone) ---" "$log" 2>/dev/null \
  || fail "no start banner in the log"
wait_for 30 grep -q "audio: prepared at 48000 Hz, 256 samples" "$log" || fail "the audio device was not prepared"
wait_for 30 xdotool search --name '^Tonarium$' >/dev/null || fail "no window named Tonarium"
# Some client other than the server itself must be playing into the device.
wait_for 10 sh -c 'jack_lsp -c | grep -v "^system:" | grep -A1 ":out_" | grep -q "system:playback"' \
  || fail "the application's JACK outputs are not connected to the device"

sleep 1   # let the window paint once more before the picture
import -window root "$out_dir/window.png" || fail "no screenshot"

# Press a white key of the keyboard as a user would, and check that it lights and that the widgets
# above name it: both show as strongly coloured pixels. The key is the lowest run of 12 near-white
# pixels in the column at 45% of the window's width.
eval "$(xdotool search --name '^Tonarium$' getwindowgeometry --shell | head -n 5)"
key_x=$((X + WIDTH * 45 / 100))
key_y=$(convert "$out_dir/window.png" -crop "1x$HEIGHT+$key_x+$Y" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
rows = [tuple(map(int, m.groups())) for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())]
run = 0
for y in range(len(rows) - 1, -1, -1):
    run = run + 1 if min(rows[y]) > 200 else 0
    if run == 12:
        print(y + 6)
        break
')
[ -n "$key_y" ] || fail "no white key found in the window"
key_y=$((Y + key_y))
saturation_at() { convert "$1" -crop "1x1+$key_x+$key_y" -colorspace HSL -format '%[fx:int(100*g)]' info:; }
coloured_pixels_above_keys() {
  convert "$1" -crop "${WIDTH}x$((HEIGHT - 140))+$X+$Y" -colorspace HSL -channel G -separate \
    -threshold 50% -format '%[fx:int(mean*w*h)]' info:
}
xdotool mousemove "$key_x" "$key_y" mousedown 1
sleep 0.6
import -window root "$out_dir/key-pressed.png" || fail "no screenshot of the pressed key"
xdotool mouseup 1
[ "$(saturation_at "$out_dir/window.png")" -lt 20 ] || fail "the key was coloured before it was pressed"
[ "$(saturation_at "$out_dir/key-pressed.png")" -ge 50 ] || fail "the pressed key did not light"
before=$(coloured_pixels_above_keys "$out_dir/window.png")
after=$(coloured_pixels_above_keys "$out_dir/key-pressed.png")
[ "$after" -ge $((before + 500)) ] || fail "nothing above the keyboard named the pressed key ($before -> $after coloured pixels)"

kill -INT "$app_pid"
status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application exited with status $status"
[ "$(grep -cF "shutdown: editor teardown begin" "$log")" -eq 1 ] || fail "the window's teardown did not begin exactly once"
[ "$(grep -cF "shutdown: editor teardown done" "$log")" -eq 1 ] || fail "the window's teardown did not finish exactly once"
grep -qF "shutdown: processor teardown body done (members destruct after this line)" "$log" \
  || fail "the processor was not torn down"

cp "$log" "$out_dir/Tonarium.log"
"$app_dir/TonariumPluginScanner" || fail "the scanner helper did not exit 0"
[ -f "$app_dir/Resources/THIRD-PARTY-NOTICES.txt" ] || fail "Resources are not laid out beside the application"

echo "smoke: ok (screenshots: $out_dir/window.png, $out_dir/key-pressed.png)"
