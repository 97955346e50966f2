#!/usr/bin/env bash
# Runs Tonarium under a virtual display and the JACK dummy server with the developer MIDI input
# (TONARIUM_TEST_MIDI_PIPE) and checks that the input is enabled, that a C major chord written to
# the pipe reaches the processor and lights its three keys, and that junk bytes neither crash nor
# stall it. Screenshots of the window before and after the chord, and of each top-bar menu open,
# go to the output folder.
#   midi_input_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin midi "$2" "$@"

make_midi_pipe
use_ui_map
start_jack
start_and_find_keys "$app_dir"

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
click_on sourceSelector.0
wait_for 5 grep -q "^midiSourceButton.*Tonarium Test Input" "$ui_map" \
  || fail "the MIDI source button does not name the test input ($(grep midiSourceButton "$ui_map" || true))"
sleep 0.5
screenshot midi-source

# Each menu of the top bar, open: one source at a time shows its own buttons.
open_menu_screenshot() {
  click_on "$1"
  wait_for 5 menu_open || fail "the menu of $1 did not open"
  sleep 0.5
  screenshot "menu-$2"
  xdotool key Escape
  wait_for 5 sh -c "! grep -q '^menuItem' '$ui_map'" || fail "the menu of $1 did not close on Escape"
}
open_menu_screenshot midiSourceButton midi-inputs
open_menu_screenshot layoutButton layout
click_on sourceSelector.1
open_menu_screenshot audioOutputButton audio-output
click_on sourceSelector.2
click_on pluginModeSelector.0
open_menu_screenshot instrumentButton instrument
click_on pluginModeSelector.1
open_menu_screenshot pluginButton plugin
click_on sourceSelector.3
open_menu_screenshot fileButton file
# The record menu of the status bar too.
open_record_menu
sleep 0.5
screenshot menu-record
xdotool key Escape
wait_for 5 sh -c "! grep -q '^menuItem' '$ui_map'" || fail "the record menu did not close on Escape"
# A narrow window puts the source controls in the overflow menu.
window_geometry
xdotool windowsize "$WINDOW" 600 700
open_menu_screenshot overflowButton overflow
xdotool windowsize "$WINDOW" "$WIDTH" "$HEIGHT"
# Back to the MIDI source for the rest.
click_on sourceSelector.0

# A writer that comes and goes many times, with random bytes: the window keeps running frames.
for _ in $(seq 20); do head -c 64 /dev/urandom >"$midi_pipe"; done
send_midi '\x80\x3c\x00\x80\x40\x00\x80\x43\x00\xb0\x7b\x00'
kill -0 "$app_pid" 2>/dev/null || fail "the application died on random bytes"
xdotool search --name '^Tonarium$' >/dev/null || fail "the window is gone"

quit_app
echo "midi input: ok (screenshots: $out_dir)"
