#!/usr/bin/env bash
# The application on a JACK dummy server as a musician meets it: with the audio input switched on
# at its default, one client named "Tonarium" holds the input and the output ports (no second
# client bridged to it); the server killed and started again, the log says it went away once,
# and within 5 s the same ports are back and the log says they rejoined. Then ALSA chosen on a
# machine without a sound card (a configuration of plug-ins only): the JACK server still runs, yet
# the input is not JACK's "system", and the card names the output and the input that failed.
#   jack_devices_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin jack_devices "$2" "$@"

start_jack
# A first start writes the working layout; the input is switched on in it as the options would.
start_app "$app_dir"
quit_app
mv "$log" "$out_dir/first-start.log"
layout="$XDG_CONFIG_HOME/Tonarium/layout.xml"
grep -q 'inputOn="0"' "$layout" || fail "the working layout has no input switch"
sed -i 's/inputOn="0"/inputOn="1"/' "$layout"

start_app "$app_dir"
ours() { jack_lsp | grep -v '^system:' | sort | tr '\n' ' '; }
wait_for 10 sh -c "[ \"\$(jack_lsp | grep -v '^system:' | sort | tr '\n' ' ')\" = 'Tonarium:in_1 Tonarium:in_2 Tonarium:out_1 Tonarium:out_2 ' ]" \
  || fail "the ports are not one client Tonarium with two inputs and two outputs: $(ours)"
wait_for 10 sh -c 'jack_lsp -c Tonarium:in_1 | grep -q "system:capture_1"' || fail "the input does not listen to the sound card"
grep -q "Audio input: could not open" "$log" && fail "the default input did not open"

# The loss is watched for from the frames on: the server goes once the window runs.
wait_for 10 grep -q "window: first frame painted" "$log" || fail "the window never painted"
kill -9 "$jack_pid"
wait "$jack_pid" 2>/dev/null || true
jack_pid=""
wait_for 5 grep -q "Audio: the JACK server went away" "$log" || fail "the log does not say the server went away"
sleep 3
[ "$(grep -c "the JACK server went away" "$log")" -eq 1 ] || fail "the loss is logged more than once"

start_jack
wait_for 5 sh -c "[ \"\$(jack_lsp | grep -v '^system:' | sort | tr '\n' ' ')\" = 'Tonarium:in_1 Tonarium:in_2 Tonarium:out_1 Tonarium:out_2 ' ]" \
  || fail "the ports did not return within 5 s of the server: $(ours)"
# The ports are listed a moment before the rejoin is logged, after the device has prepared.
wait_for 10 grep -q 'Audio: the JACK server is back; "system" rejoined with input "system"' "$log" || fail "the log does not say the device rejoined"
wait_for 10 sh -c 'jack_lsp -c Tonarium:out_1 | grep -q "system:playback_1"' || fail "the output does not play into the sound card again"
wait_for 10 sh -c 'jack_lsp -c Tonarium:in_1 | grep -q "system:capture_1"' || fail "the input does not listen to the sound card again"
grep -q "Audio input: could not open" "$log" && fail "the input failed while the server was away"

quit_app

mv "$log" "$out_dir/jack.log"
cat >"$work/plug-ins-only.conf" <<'CONF'
pcm.lavrate { type null hint { show on description "Rate Converter Plugin Using Libav/FFmpeg Library" } }
pcm.upmix { type null hint { show on description "Plugin for channel upmix (4,6,8)" } }
CONF
export ALSA_CONFIG_PATH="$work/plug-ins-only.conf"
sed -i 's/audioOutputDeviceType="[^"]*"/audioOutputDeviceType="ALSA"/; s/audioOutputDevicePin="[^"]*"/audioOutputDevicePin=""/' "$XDG_CONFIG_HOME/Tonarium/prefs.xml"
use_ui_map
prepared_block=480 start_app "$app_dir"
wait_for 10 grep -q "Audio input: the output does not run either: ALSA lists no audio output" "$log" \
  || fail "the input's failure does not say the output failed too"
grep -q 'Audio input: could not open device "<system default>": ALSA lists no audio input' "$log" \
  || fail "the default input was not ALSA's"
wait_for 10 ui_text_is promptTitle "Tonarium can't use the audio output or input" || fail "the card does not name the output and the input"
screenshot alsa-without-a-card
jack_lsp | grep -q '^Tonarium:' && fail "an input opened on JACK beside ALSA"
quit_app
