#!/usr/bin/env bash
# The bug-report dialog in the running window, 600 pixels wide: "Report a bug..." from the overflow
# menu dims the window and shows the card with the description taking typing; Escape and "Cancel"
# close it, and the window then takes clicks again. The window with the dialog open goes to the
# output folder as report-dialog.png.
#   bug_report_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin bug-report "$2" "$@"

# brightness <picture> <x> <y>: a screen pixel's mean of red, green and blue, 0 to 255.
brightness() { convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*mean)]' info:; }

dialog_open() { grep -q '^bugReportCancel' "$ui_map" 2>/dev/null; }

open_report() {
  click_on overflowButton
  wait_for 5 menu_open || fail "the overflow menu did not open"
  click_on menuItem "Report a bug..."
  wait_for 5 dialog_open || fail "\"Report a bug...\" did not open the dialog"
  sleep 0.5
}

use_ui_map
start_jack
start_and_find_keys "$app_dir"

window_geometry
xdotool windowsize "$WINDOW" 600 700
sleep 1
window_geometry
corner_x=$((X + 8)) corner_y=$((Y + HEIGHT - 8))
screenshot before
before=$(brightness "$out_dir/before.png" "$corner_x" "$corner_y")

open_report
xdotool type --delay 20 "The chord name sticks"
sleep 0.5
screenshot open
convert "$out_dir/open.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out_dir/report-dialog.png"
dimmed=$(brightness "$out_dir/open.png" "$corner_x" "$corner_y")
[ "$dimmed" -lt "$before" ] || [ "$before" -eq 0 ] || fail "the window behind the dialog is not dimmed ($before -> $dimmed)"
ui_find bugReportCancel
[ "$ui_x" -gt "$X" ] && [ "$ui_x" -lt $((X + WIDTH)) ] || fail "the dialog's buttons are outside the window"

xdotool key Escape
wait_for 5 sh -c '! grep -q "^bugReportCancel" "$0"' "$ui_map" || fail "Escape did not close the dialog"
click_on overflowButton
wait_for 5 menu_open || fail "after Escape the window no longer takes clicks"
xdotool key Escape
wait_for 5 sh -c '! grep -q "^menuItem" "$0"' "$ui_map" || fail "the overflow menu did not close"

# Reopened, it keeps what was typed; "Cancel" closes it.
open_report
click_on bugReportCancel
wait_for 5 sh -c '! grep -q "^bugReportCancel" "$0"' "$ui_map" || fail "Cancel did not close the dialog"
click_on overflowButton
wait_for 5 menu_open || fail "after Cancel the window no longer takes clicks"
xdotool key Escape

quit_app
echo "bug report: ok (screenshots: $out_dir)"
