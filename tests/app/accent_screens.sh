#!/usr/bin/env bash
# Opens Tonarium in the Mobile layout, whose accent is white, in the light theme, holds a chord and
# checks that the selected source segment, filled with the accent, stays seen on the light bar,
# and that the icon-only layout button names the layout in its tooltip. Then opens the alternate
# readings from the chord name, once with no compositing manager (an opaque panel, no black frame
# round it) and once under one (xcompmgr: a clear margin with the panel's shadow), and keeps a
# picture of each.
#   accent_screens.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_begin accent_screens "$3" "$@"
app_dir=$1
src_dir=$2

make_midi_pipe
use_ui_map
start_jack
use_home mobile-light
sed -E 's/themeMode="[0-9]+"/themeMode="1"/' "$src_dir/resources/layouts/MobileLayout.xml" \
  >"$XDG_CONFIG_HOME/Tonarium/layout.xml"
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"

# C, E and G held.
send_midi '\x90\x3c\x64\x40\x64\x43\x64'
wait_for 10 ui_text_is held "60 64 67" || fail "the chord did not reach the window"
sleep 1
window_geometry
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out_dir/mobile-light-chord.png"

# luminance <png> <x> <y>: the relative luminance (0 to 1) of one pixel of a picture.
luminance() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
r, g, b = (int(v) / 255 for v in re.search(r"\((\d+),(\d+),(\d+)", sys.stdin.read()).groups())
lin = lambda c: c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
print(round(0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b), 3))'
}
# At least 3:1 against white: a luminance of at most 0.3.
seen_on_white() { /usr/bin/python3 -c "import sys; sys.exit(0 if $1 <= 0.30 else 1)"; }

screen="$out_dir/screen.png"
screenshot screen
read -r sx sy sw sh <<<"$(ui_box sourceSelector.2)"
segment=$(luminance "$screen" $((sx + 4)) $((sy + sh / 2)))
seen_on_white "$segment" || fail "the selected source segment is not seen on the light bar (luminance $segment)"

# The icon-only layout button names the layout when the mouse rests on it.
ui_find layoutButton
xdotool mousemove "$ui_x" "$ui_y"
wait_for 5 ui_text_is tooltip "$(awk -F '\t' '$1 == "layoutButton" { print $6; exit }' "$ui_map")" \
  || fail "the layout button shows no tooltip ($(grep '^tooltip' "$ui_map" || true))"
xdotool mousemove 0 0

# open_popover <name>: clicks the chord name, keeps the screen, and closes the box again.
open_popover() {
  click_on widget.chordName
  sleep 1
  screenshot "$1"
  xdotool key Escape
  sleep 0.5
}
open_popover popover-no-compositor

xcompmgr >"$out_dir/xcompmgr.txt" 2>&1 &
compositor_pid=$!
trap 'kill "$compositor_pid" 2>/dev/null || true; app_cleanup' EXIT
sleep 1
open_popover popover-compositor
kill "$compositor_pid"
wait "$compositor_pid" 2>/dev/null || true

quit_app
