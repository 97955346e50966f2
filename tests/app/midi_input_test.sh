#!/usr/bin/env bash
# Runs Tonarium under a virtual display and the JACK dummy server with the developer MIDI input
# (TONARIUM_TEST_MIDI_PIPE) and checks that the input is enabled, that a C major chord written to
# the pipe reaches the processor and lights its three keys, and that junk bytes neither crash nor
# stall it. Screenshots of the window before and after the chord go to the output folder.
#   midi_input_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin midi "$2" "$@"

make_midi_pipe
start_jack
start_app "$app_dir"
wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"

sleep 1
screenshot before-chord
window_geometry
key_row=$(white_key_row "$out_dir/before-chord.png" $((X + WIDTH * 45 / 100))) || true
[ -n "$key_row" ] || fail "no white key found in the window"

# Junk first: data bytes without status, a cut message, an unterminated SysEx, undefined bytes.
send_midi '\x40\x41\x90\x3c\xf0\x01\x02\xf4\xf5\xfd\xf9\x80'
# C, E and G held, the last two by running status.
send_midi '\x90\x3c\x64\x40\x64\x43\x64'
# The first chord the window sees is recorded once in the preferences.
wait_for 10 grep -q 'chordFirstDetected="1"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
  || fail "the chord written to the pipe was not detected"
sleep 1
screenshot chord
expect_c_major_keys "$out_dir/chord.png" "$key_row"

# The MIDI segment of the source selector: the top bar then names the listening input.
window_geometry
click $((X + 107)) $((Y + 52))
sleep 1
screenshot midi-source

# A writer that comes and goes many times, with random bytes: the window keeps running frames.
for _ in $(seq 20); do head -c 64 /dev/urandom >"$midi_pipe"; done
send_midi '\x80\x3c\x00\x80\x40\x00\x80\x43\x00\xb0\x7b\x00'
kill -0 "$app_pid" 2>/dev/null || fail "the application died on random bytes"
xdotool search --name '^Tonarium$' >/dev/null || fail "the window is gone"

quit_app
echo "midi input: ok (screenshots: $out_dir)"
