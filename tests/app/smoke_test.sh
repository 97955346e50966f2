#!/usr/bin/env bash
# Starts Tonarium under a virtual display with a clocked JACK dummy server, checks that it opens
# its window, runs an audio device and writes its log, keeps a screenshot, presses a key with the
# mouse and checks it lights and is named, then asks it to quit
# (SIGINT, which the application turns into a normal quit) and checks it exits cleanly.
#   smoke_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin smoke "$2" "$@"

start_jack
start_app "$app_dir"
# Some client other than the server itself must be playing into the device.
wait_for 10 sh -c 'jack_lsp -c | grep -v "^system:" | grep -A1 ":out_" | grep -q "system:playback"' \
  || fail "the application's JACK outputs are not connected to the device"

sleep 1   # let the window paint once more before the picture
screenshot window

# Press a white key of the keyboard as a user would, and check that it lights and that the widgets
# above name it: both show as strongly coloured pixels.
window_geometry
key_x=$((X + WIDTH * 45 / 100))
key_y=$(white_key_row "$out_dir/window.png" "$key_x") || true
[ -n "$key_y" ] || fail "no white key found in the window"
coloured_pixels_above_keys() {
  convert "$1" -crop "${WIDTH}x$((HEIGHT - 140))+$X+$Y" -colorspace HSL -channel G -separate \
    -threshold 50% -format '%[fx:int(mean*w*h)]' info:
}
xdotool mousemove "$key_x" "$key_y" mousedown 1
sleep 0.6
screenshot key-pressed
xdotool mouseup 1
[ -z "$(lit_keys "$out_dir/window.png" "$key_y")" ] || fail "a key was lit before any was pressed"
lit=$(lit_keys "$out_dir/key-pressed.png" "$key_y")
[ "$(echo $lit | wc -w)" -eq 1 ] || fail "expected one lit key after the press, found: $lit"
[ "$(( ${lit} - key_x ))" -le 20 ] && [ "$(( key_x - ${lit} ))" -le 20 ] || fail "the lit key ($lit) is not the pressed one ($key_x)"
before=$(coloured_pixels_above_keys "$out_dir/window.png")
after=$(coloured_pixels_above_keys "$out_dir/key-pressed.png")
[ "$after" -ge $((before + 500)) ] || fail "nothing above the keyboard named the pressed key ($before -> $after coloured pixels)"

quit_app
grep -qF "shutdown: processor teardown body done (members destruct after this line)" "$log" \
  || fail "the processor was not torn down"

"$app_dir/TonariumPluginScanner" || fail "the scanner helper did not exit 0"
[ -f "$app_dir/Resources/THIRD-PARTY-NOTICES.txt" ] || fail "Resources are not laid out beside the application"

echo "smoke: ok (screenshots: $out_dir/window.png, $out_dir/key-pressed.png)"
