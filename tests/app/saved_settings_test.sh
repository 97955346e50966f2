#!/usr/bin/env bash
# Starts Tonarium with a settings file an earlier release wrote (tests/app/fixtures: JACK chosen,
# the window moved to 240,130, the metronome at 97 bpm) under a virtual display and the JACK dummy
# server, and checks that all of it loads: the device it names runs, the window opens where it
# was, and after the window is moved and the application quit (SIGINT) the file holds the same
# keys, the new corner, the same device choice and the processor state with the metronome still
# at 97 bpm and the window's own setting (the colour map 1, not its default) kept.
#   saved_settings_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin saved-settings "$2" "$@"

settings="$XDG_CONFIG_HOME/Tonarium.settings"
mkdir -p "$XDG_CONFIG_HOME"
cp "$(dirname "$0")/fixtures/Tonarium.settings" "$settings"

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

start_jack
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
window_geometry
[ "$X,$Y" = "240,130" ] || fail "the window opened at $X,$Y, not at its saved corner 240,130"

# The user moves the window and quits at once: the new corner is what the quit must keep, even
# when the application takes the quit before it has read the move.
xdotool search --name '^Tonarium$' windowmove --sync 300 200
quit_app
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
[[ "$state" == *'vizColorMap="1"'* ]] || fail "the window's settings in the processor state were not kept: ${state:0:300}"

echo "saved-settings: ok"
