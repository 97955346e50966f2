#!/usr/bin/env bash
# Opens Tonarium in the Mobile layout, whose accent is white, in the light theme, holds a chord and
# checks that the selected source segment, filled with the accent, stays seen on the light bar,
# and that the icon-only layout button names the layout in its tooltip, readable on its white fill
# (kept as mobile-light-tooltip.png, and mobile-dark-tooltip.png from a second start in the dark
# theme). Then opens the alternate readings from the chord name, once with no compositing manager
# (an opaque panel, no black frame round it) and once under one (xcompmgr: a clear margin with the
# panel's shadow), and keeps a picture of each.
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

# expect_readable_tip <name>: keeps the tooltip's window as <name>.png and checks that its text
# stands out from its fill by 3:1 at least: the darkest and the lightest of its inner pixels. A
# loaded machine may map the tip's window a moment before it paints it, so a blank tip is taken
# again for a few seconds before the test gives up.
expect_readable_tip() {
  local tip
  tip=$(xdotool search --onlyvisible --name '^tooltip$' | head -1)
  [ -n "$tip" ] || fail "no tooltip window on the screen"
  tip_readable() {
    read -r tx ty tw th <<<"$(window_area "$tip")"
    import -window root -crop "${tw}x${th}+${tx}+${ty}" +repage "$out_dir/$1.png"
    # Inside its edge: the fill and the letters.
    convert "$out_dir/$1.png" -shave 3x3 -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
lin = lambda c: c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
lum = [0.2126 * lin(int(r) / 255) + 0.7152 * lin(int(g) / 255) + 0.0722 * lin(int(b) / 255)
       for r, g, b in re.findall(r"\((\d+),(\d+),(\d+)", sys.stdin.read())]
ratio = (max(lum) + 0.05) / (min(lum) + 0.05) if lum else 1.0
print("tooltip contrast %.1f:1" % ratio)
sys.exit(0 if ratio >= 3 else 1)'
  }
  wait_for 5 tip_readable "$1" || fail "the tooltip $1 shows no readable text (see $1.png)"
}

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
expect_readable_tip mobile-light-tooltip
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

# The same layout in the dark theme: its tooltips take the white accent too.
use_home mobile-dark
sed -E 's/themeMode="[0-9]+"/themeMode="0"/' "$src_dir/resources/layouts/MobileLayout.xml" \
  >"$XDG_CONFIG_HOME/Tonarium/layout.xml"
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted (dark)"
ui_find layoutButton
xdotool mousemove "$ui_x" "$ui_y"
wait_for 5 ui_text_is tooltip "$(awk -F '\t' '$1 == "layoutButton" { print $6; exit }' "$ui_map")" \
  || fail "the layout button shows no tooltip in the dark theme"
expect_readable_tip mobile-dark-tooltip
xdotool mousemove 0 0
quit_app
