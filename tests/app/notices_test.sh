#!/usr/bin/env bash
# "Third-party notices" in the options, on the real application started with no desktop opener
# (nor any other program) on its PATH: each press shows the notices in the options window or hides
# them again, and no press leaves a process behind (a child that was never waited for stays as a
# defunct entry until the application quits). Keeps a picture of the notices shown.
#   notices_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_dir=$1
app_begin notices "$2" "$@"

use_ui_map
start_jack
use_home notices
mkdir -p "$work/no-programs"
env PATH="$work/no-programs" "$app_dir/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
app_pid=$!
wait_for 30 grep -q "window: first frame painted" "$log" 2>/dev/null || fail "the window never painted"

# children: how many processes the application has started that are still there, defunct or not.
children() { { ps --ppid "$app_pid" -o pid= || true; } | wc -l; }
before=$(children)

click_on settingsButton
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the options did not open"
sleep 0.5
xdotool type --delay 50 "notices"
xdotool key Return
ui_find noticesButton

for press in 1 2 3; do
  click_on noticesButton
  wait_for 5 grep -q '^noticesView' "$ui_map" || fail "(press $press) the notices did not show"
  [ "$press" = 1 ] && { sleep 0.5; screenshot notices-shown; }
  click_on noticesButton
  wait_for 5 sh -c '! grep -q "^noticesView" "$0"' "$ui_map" || fail "(press $press) a second press did not hide the notices"
done
click_on noticesButton
wait_for 5 grep -q '^noticesView' "$ui_map" || fail "the notices did not show again"

after=$(children)
ps --ppid "$app_pid" -o pid=,stat=,comm= >"$out_dir/children.txt" || true
[ "$after" -le "$before" ] || fail "the presses left $((after - before)) process(es) behind: $(cat "$out_dir/children.txt")"
quit_app
echo "third-party notices without an opener: ok"
