#!/usr/bin/env bash
# A desktop where a PulseAudio daemon and a JACK server both run. A first start (no saved device)
# opens JACK, as the README says, not ALSA's "default" that reaches PulseAudio, and the options'
# driver menu lists JACK first. ALSA chosen there is kept: the next start opens ALSA through
# PulseAudio although the JACK server still runs, and JACK holds no port of ours.
#   jack_first_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin jack_first "$2" "$@"

start_pulseaudio
start_jack
use_ui_map
start_app "$app_dir" # waits for the device prepared at JACK's 48 kHz and 256 samples
wait_for 10 grep -q "| Audio output: system @ 48000 Hz" "$log" || fail "the first start did not open JACK: $(grep "Audio output" "$log")"
jack_lsp | grep -q '^Tonarium:out_1$' || fail "no Tonarium port in JACK: $(jack_lsp | tr '\n' ' ')"
window_geometry
wait_for 10 test -s "$ui_map" || fail "no control map"

click_on settingsButton
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the options did not open"
wait_for 10 ui_text_is optionsDriver JACK || fail "the driver shown is not JACK: $(grep '^optionsDriver' "$ui_map")"
sleep 0.5
screenshot devices-on-jack
click_on optionsDriver
wait_for 5 menu_open || fail "the driver menu did not open"
sleep 0.3
screenshot driver-menu
menu=$(awk -F '\t' '$1 == "menuItem" { print $6 }' "$ui_map" | tr '\n' ' ')
[ "$menu" = "JACK ALSA " ] || fail "the driver menu does not list JACK first: $menu"
click_on menuItem ALSA
wait_for 10 grep -q "Audio output: driver -> ALSA (chosen)" "$log" || fail "choosing ALSA did not reach the device"
wait_for 10 ui_text_is optionsDriver ALSA || fail "the driver shown is not ALSA after the choice"
wait_for 10 sh -c '! jack_lsp | grep -q "^Tonarium:"' || fail "JACK still holds our ports after ALSA was chosen"
sleep 0.5
screenshot devices-on-alsa
quit_app
mv "$log" "$out_dir/first-start.log"

# The saved choice, with both servers still up.
"$app_dir/Tonarium" >"$out_dir/stdout-second.txt" 2>&1 &
app_pid=$!
wait_for 30 grep -q "| Audio output: .* @ " "$log" 2>/dev/null || fail "the second start logged no audio output"
grep "| Audio output: .* @ " "$log" | grep -q "PulseAudio" || fail "the saved ALSA choice was not kept: $(grep "Audio output" "$log")"
jack_lsp | grep -q '^Tonarium:' && fail "the second start opened JACK beside the saved ALSA: $(jack_lsp | tr '\n' ' ')"
pactl list short sink-inputs | grep -q . || fail "PulseAudio plays nothing of ours"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
screenshot second-start
quit_app
