#!/usr/bin/env bash
# A session as a user has it, start to end, on a fresh home with the JACK dummy server and the
# developer MIDI input: a tooltip shows where the mouse rests; a C major chord played in "Wide Layout" is named "C" and lights its three
# keys; "Teaching Layout" is chosen in the layout menu; the options window opens by the settings
# button, switches the theme and shows the Metronome page; a MIDI take is recorded (format picked in
# the record menu, Ctrl+R, notes, Ctrl+R) and its file read back by the engine's reader; then
# SIGINT, a clean exit and one teardown. Then once more with no audio device at all: the window
# says so and offers the audio settings, and the chord is still named and lights its keys; this
# one ends with SIGTERM, as a logout sends it.
# Screenshots go to the output folder; the window at the start and after the layout switch must
# be its reference picture's, each channel within 1.5 %: the top bar's button text shades a few
# levels apart between two runs of one build.
#   end_to_end_test.sh <app folder> <tonarium_midi_notes> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
midi_notes=$2
app_begin e2e "$3" "$@"

make_midi_pipe
use_ui_map
start_jack
start_and_find_keys "$app_dir"
# The built-in instrument loads after the first frame, its name on the top bar ending in "…" until
# it is in: a slow start (an instrumented build) may take the first picture before that, and the
# name may be in by the time it is asked, so the picture is taken again once it is.
instrument_in() {
  local text
  text=$(awk -F '\t' '$1 == "instrumentButton" { print $6; exit }' "$ui_map" 2>/dev/null)
  [ -n "$text" ] && [ "${text%…}" = "$text" ]
}
wait_for 30 instrument_in || fail "the built-in instrument never finished loading"
sleep 1 # let the window paint the name
screenshot start
expect_reference start 1.5%
# A fresh home has no working layout: the canvas shows the default layout, and none is active yet.
active_preset="$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
grep -qx "Wide Layout" "$XDG_CONFIG_HOME/Tonarium/default-preset.txt" || fail "Wide Layout is not the default layout"
[ ! -e "$active_preset" ] || fail "a layout is active on a fresh home: $(cat "$active_preset")"

# A control with only an icon explains itself when the mouse rests on it.
ui_find settingsButton
xdotool mousemove "$ui_x" "$ui_y"
wait_for 5 ui_text_is tooltip "Settings" || fail "resting on the settings button shows no tooltip"
xdotool search --onlyvisible --name '^tooltip$' >/dev/null || fail "the tooltip is not on the screen"
screenshot tooltip
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
wait_for 5 ui_text_is tooltip "" || fail "the tooltip stayed after the mouse left"

# C, E and G held.
send_midi '\x90\x3c\x64\x90\x40\x64\x90\x43\x64'
wait_for 10 grep -q 'chordFirstDetected="1"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
  || fail "the chord written to the pipe was not detected"
wait_for 5 ui_text_is chord C || fail "the chord was not read as C ($(grep '^chord' "$ui_map" | cat -A))"
sleep 0.5
screenshot wide-chord
expect_c_major_keys "$out_dir/wide-chord.png" "$key_row"
send_midi '\x80\x3c\x00\x80\x40\x00\x80\x43\x00'
wait_for 5 ui_text_is chord "" || fail "the chord did not end with its notes"
expect_midi_light_follows_notes midi-light

# The layout menu: its button, then the item, both where the window says they are.
click_on layoutButton
click_on menuItem "Teaching Layout"
wait_for 5 grep -qx "Teaching Layout" "$active_preset" \
  || fail "choosing Teaching Layout in the menu did not make it the active layout ($(cat "$active_preset"))"
wait_for 5 grep -q "^layoutButton.*TEACHING LAYOUT" "$ui_map" || fail "the layout button does not name Teaching Layout"
sleep 1
screenshot teaching
cmp -s "$out_dir/start.png" "$out_dir/teaching.png" && fail "the window looks the same after the layout switch"
# The layout button's edges and text come out one to three levels apart between runs of the
# same build, after the menu over them closes: allow that, and nothing more.
expect_reference teaching 1.5%

# The settings button opens the options window; its theme switch turns the light Teaching Layout
# dark, which the working layout keeps; its search finds the Metronome page; "Done" closes it.
# Opened again, it turns the window light as it was.
click_on settingsButton
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the settings button did not open the options window"
sleep 0.5
screenshot options
# options_search <text>: types a search into the options window's field and takes the one page found.
options_search() {
  click_on optionsSearch
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 "$1"
  xdotool key Return
}
options_search dark
click_on optionsTheme.0
wait_for 5 grep -q 'themeMode="0"' "$XDG_CONFIG_HOME/Tonarium/layout.xml" \
  || fail "the dark theme chosen in the options did not reach the working layout"
sleep 0.5
screenshot options-dark
cmp -s "$out_dir/options.png" "$out_dir/options-dark.png" && fail "the screen looks the same after switching the theme"
options_search metronome
sleep 0.5
screenshot options-metronome
click_on optionsDone
wait_for 5 sh -c "! xdotool search --onlyvisible --name '^Options\$' >/dev/null" || fail "\"Done\" left the options window open"
click_on settingsButton
options_search dark
click_on optionsTheme.1
wait_for 5 grep -q 'themeMode="1"' "$XDG_CONFIG_HOME/Tonarium/layout.xml" || fail "the light theme did not come back"
click_on optionsDone
sleep 0.5

# A MIDI take: the format from the record menu, then Ctrl+R, three notes, Ctrl+R.
open_record_menu
click_on menuItem "MIDI performance (mid)"
wait_for 5 grep -q 'recordFormat="2"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
  || fail "the record menu did not switch the format to MIDI"
screenshot record-format-midi

xdotool key ctrl+r
wait_for 5 ui_text_is recording 1 || fail "Ctrl+R did not start a take"
# D4, F4 and A4 one after the other, each with its own velocity, on channel 2 for the last. The
# keys go to the engine by another way than Ctrl+R: each note is held on until the window shows
# its key down and let go before the next, so that the take has begun before the first and ends
# after the last, however late the window is.
# take_note <note on> <note off> <note number>
take_note() {
  send_midi "$1"
  wait_for 5 ui_text_is held "$3" || fail "note $3 played for the take was not seen held"
  sleep 0.2
  send_midi "$2"
  wait_for 5 ui_text_is held "" || fail "note $3 played for the take was not seen released"
}
take_note '\x90\x3e\x50' '\x80\x3e\x00' 62
take_note '\x90\x41\x5a' '\x80\x41\x00' 65
take_note '\x91\x45\x64' '\x81\x45\x00' 69
screenshot recording
xdotool key ctrl+r
wait_for 5 grep -q "MIDI take saved: " "$log" || fail "the MIDI take was not saved"
take_name=$(grep -o "MIDI take saved: .*" "$log" | tail -1 | tr -d '\r' | cut -d' ' -f4-)
take=$(find "$HOME" -name "$take_name" -print -quit)
[ -n "$take" ] || fail "the saved take $take_name is not under the home folder"
sleep 0.5
screenshot take-saved
# The toast that announces the take lies over the canvas and hides none of it.
canvas_mean() { convert "$1" -crop "$((WIDTH / 2))x$((HEIGHT / 3))+$((X + WIDTH / 4))+$((Y + HEIGHT / 4))" -format '%[fx:int(100*mean)]' info:; }
before=$(canvas_mean "$out_dir/teaching.png") after=$(canvas_mean "$out_dir/take-saved.png")
[ $((before - after)) -le 5 ] && [ $((after - before)) -le 5 ] \
  || fail "the canvas changed under the take's toast (brightness $before -> $after of 100)"

"$midi_notes" "$take" >"$out_dir/take-notes.txt" || fail "the engine's reader refused the take: $(cat "$out_dir/take-notes.txt")"
cat "$out_dir/take-notes.txt"
/usr/bin/python3 - "$out_dir/take-notes.txt" <<'PY' || fail "the take does not hold the notes played"
import sys
notes = [l.split() for l in open(sys.argv[1]) if l.startswith("note ")]
got = [(int(n[1]), int(n[3]), int(n[9])) for n in notes]
want = [(62, 1, 0x50), (65, 1, 0x5A), (69, 2, 0x64)]
if got != want:
    sys.exit(f"notes {got}, expected {want}")
starts = [float(n[5]) for n in notes]
ends = [float(n[7]) for n in notes]
# Each note held for 0.2 s after the window showed it, the next one after it: one time for all
# would mean lost timing.
for s, e in zip(starts, ends):
    if not 0.15 <= e - s <= 1.0:
        sys.exit(f"a note lasts {e - s:.3f} s, held about 0.2 s after it showed")
for a, b in zip(ends, starts[1:]):
    if b < a - 0.05:
        sys.exit(f"a note starts at {b} before the previous ended at {a}")
PY

quit_app

# No audio device at all: no JACK server, and ALSA with an empty configuration lists nothing.
kill "$jack_pid" && wait "$jack_pid" 2>/dev/null || true
jack_pid=""
use_home no-device
: >"$work/empty-alsa.conf"
export ALSA_CONFIG_PATH="$work/empty-alsa.conf"
prepared_block=480
start_and_find_keys "$app_dir"
grep -q "audio: no device runs; MIDI is read from a timer" "$log" || fail "the start did not notice that no device runs"
wait_for 5 ui_find audioSettingsButton || fail "the window does not say that no device runs"
send_midi '\x90\x3c\x64\x90\x40\x64\x90\x43\x64'
wait_for 5 ui_text_is chord C || fail "without a device the chord was not read as C ($(grep '^chord' "$ui_map" | cat -A))"
sleep 0.5
screenshot no-device-chord
expect_c_major_keys "$out_dir/no-device-chord.png" "$key_row"
send_midi '\x80\x3c\x00\x80\x40\x00\x80\x43\x00'
expect_midi_light_follows_notes no-device-midi-light
click_on audioSettingsButton
wait_for 5 xdotool search --name '^Audio/MIDI Settings$' >/dev/null || fail "the note's button did not open the audio settings"
screenshot no-device-settings
# A logout's SIGTERM closes the window as its close button does, and saves the session.
quit_app TERM
grep -q "shutdown: SIGTERM received" "$log" || fail "SIGTERM was not logged"
[ -s "$XDG_CONFIG_HOME/Tonarium.settings" ] || fail "SIGTERM did not save the session"
echo "end to end: ok (screenshots: $out_dir)"
