#!/usr/bin/env bash
# Runs Tonarium under a virtual display and the JACK dummy server with the developer MIDI input
# (TONARIUM_TEST_MIDI_PIPE) and checks that the input is enabled, that a C major chord written to
# the pipe reaches the processor, and that junk bytes neither crash nor stall it. Screenshots of
# the window before and after the chord go to the output folder.
#   midi_input_test.sh <app folder> <output folder>
set -euo pipefail

app_dir=$1
out_dir=$2

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" "$@"
fi

mkdir -p "$out_dir"
work=$(mktemp -d /tmp/tonarium-midi-XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"
export JACK_DEFAULT_SERVER="tonarium-midi-$$" JACK_NO_AUDIO_RESERVATION=1
pipe="$work/midi-in"
mkfifo "$pipe"
export TONARIUM_TEST_MIDI_PIPE="$pipe"

jack_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
fail() { echo "midi input: FAILED: $*"; [ -f "$log" ] && { echo "--- log:"; cat "$log"; }; exit 1; }

wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Writes bytes given as \x escapes to the pipe; the application holds it open for reading.
send() { printf "$1" >"$pipe"; }

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out_dir/jackd.txt" 2>&1 &
jack_pid=$!
wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the JACK dummy server did not start"

"$app_dir/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
app_pid=$!

wait_for 30 grep -q "audio: prepared at 48000 Hz" "$log" 2>/dev/null || fail "the audio device was not prepared"
wait_for 30 xdotool search --name '^Tonarium$' >/dev/null || fail "no window named Tonarium"
wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"

sleep 1
import -window root "$out_dir/before-chord.png" || fail "no screenshot"

# Junk first: data bytes without status, a cut message, an unterminated SysEx, undefined bytes.
send '\x40\x41\x90\x3c\xf0\x01\x02\xf4\xf5\xfd\xf9\x80'
# C, E and G held, the last two by running status.
send '\x90\x3c\x64\x40\x64\x43\x64'
# The first chord the window sees is recorded once in the preferences.
wait_for 10 grep -q 'chordFirstDetected="1"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
  || fail "the chord written to the pipe was not detected"
sleep 1
import -window root "$out_dir/chord.png" || fail "no screenshot of the chord"

# The MIDI segment of the source selector: the top bar then names the listening input.
wid=$(xdotool search --name '^Tonarium$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 107)) $((Y + 52)) click 1
sleep 1
import -window root "$out_dir/midi-source.png" || fail "no screenshot of the MIDI source"

# A writer that comes and goes many times, with random bytes: the window keeps running frames.
for _ in $(seq 20); do head -c 64 /dev/urandom >"$pipe"; done
send '\x80\x3c\x00\x80\x40\x00\x80\x43\x00\xb0\x7b\x00'
kill -0 "$app_pid" 2>/dev/null || fail "the application died on random bytes"
xdotool search --name '^Tonarium$' >/dev/null || fail "the window is gone"

cp "$log" "$out_dir/Tonarium.log"
kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s (a blocked message thread?)"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application exited with status $status"

echo "midi input: ok (screenshots: $out_dir)"
