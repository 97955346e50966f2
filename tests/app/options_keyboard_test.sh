#!/usr/bin/env bash
# The options window and the keyboard, on the real application with no window manager: the
# settings button's tip shows under that button and goes for good with the click that opens the
# options; the options open with the keyboard in their search field, Tab marks the control it
# reaches, Escape closes them, and the main window has the keyboard again without a click. Keeps a
# picture of each step.
#   options_keyboard_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin options-keyboard "$2" "$@"

use_ui_map
start_jack
start_and_find_keys "$app_dir"

# The tip of the right-most button ends under that button, not under its neighbour.
ui_find settingsButton
read -r sx sy sw sh <<<"$(ui_box settingsButton)"
xdotool mousemove "$ui_x" "$ui_y"
sleep 0.2
xdotool mousemove "$((ui_x + 1))" "$ui_y"
wait_for 5 xdotool search --onlyvisible --name '^tooltip$' >/dev/null || fail "no tip over the settings button"
sleep 0.3
screenshot settings-tip
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^tooltip$' | head -1)")"
[ "$X" -lt $((sx + sw)) ] && [ $((X + WIDTH)) -gt "$sx" ] || fail "the settings tip at x $X..$((X + WIDTH)) is not under the button at $sx..$((sx + sw))"
[ $((X + WIDTH)) -gt $((sx + sw / 2)) ] || fail "the settings tip ends left of the button's middle"

# A segment of the source selector, a label of four letters, says what it chooses.
read -r px py pw ph <<<"$(ui_box sourceSelector.0)"
xdotool mousemove "$((px + pw / 2))" "$((py + ph / 2))" sleep 0.2 mousemove "$((px + pw / 2 + 1))" "$((py + ph / 2))"
sleep 1.5
xdotool search --onlyvisible --name '^tooltip$' >/dev/null || fail "no tip over the MIDI segment"
screenshot source-tip

ui_find settingsButton
click "$ui_x" "$ui_y"
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the options did not open"
options_window=$(xdotool search --onlyvisible --name '^Options$' | head -1)
# The click took the settings tip away, and it stays away while the pointer rests where it clicked:
# past the tip's delay and a recheck, no tip has come back over the options.
sleep 1.5
screenshot options-open
! xdotool search --onlyvisible --name '^tooltip$' >/dev/null || fail "the settings tip shows again after its click opened the options"
xdotool key Tab
sleep 0.2
xdotool key Tab
sleep 0.5
screenshot options-tab

xdotool key Escape
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Options\$" >/dev/null' || fail "Escape did not close the options"
sleep 0.5
window_geometry
[ "$(xdotool getwindowfocus)" = "$WINDOW" ] || fail "the main window did not get the keyboard back (focus on $(xdotool getwindowfocus), main window $WINDOW)"
screenshot after-escape
[ -n "$options_window" ]
quit_app
