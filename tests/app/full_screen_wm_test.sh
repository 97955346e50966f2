#!/usr/bin/env bash
# Full screen of the whole main window under a window manager that has its own full-screen key
# (openbox, F11): entered and left by that key, the window covers the display and gives it back,
# the bars are laid out across whatever the window covers (native full screen hides nothing), and
# the overflow menu's item says "Exit full screen" exactly while the window is full screen. Escape
# in full screen then leaves it through the window manager. On a display narrow enough for the
# overflow button, which holds that item. Keeps a picture of each state.
#   full_screen_wm_test.sh <app folder> <output folder>
set -euo pipefail
if [ -z "${TONARIUM_NARROW_DISPLAY:-}" ]; then
  export TONARIUM_NARROW_DISPLAY=1
  exec xvfb-run -a -s '-screen 0 600x800x24 -noreset' bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin full-screen-wm "$2" "$@"
wm_pid=""
screen_w=600 screen_h=800

# wm_full_screen: whether openbox holds the main window in its full-screen state.
wm_full_screen() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }

not_wm_full_screen() { ! wm_full_screen; }

# back_at <area>: whether the main window is at that area ("x y width height").
back_at() { [ "$(window_area "$main")" = "$1" ]; }

# covers_display: whether the main window covers the whole display.
covers_display() { [ "$(window_area "$main")" = "0 0 $screen_w $screen_h" ]; }

# bars_fit <state>: the top bar's overflow button ends 12 px inside the window's right edge and
# the status bar's record control sits in the window's bottom 48 px, for the window as it is.
bars_fit() {
  local wx wy ww wh bx by bw bh
  read -r wx wy ww wh <<<"$(window_area "$main")"
  read -r bx by bw bh <<<"$(ui_box overflowButton)"
  [ -n "${bw:-}" ] && [ $((bx + bw)) -le $((wx + ww - 8)) ] && [ $((bx + bw)) -ge $((wx + ww - 24)) ] || return 1
  read -r bx by bw bh <<<"$(ui_box recordControl)"
  [ -n "${bh:-}" ] && [ "$by" -ge $((wy + wh - 48)) ] && [ $((by + bh)) -le $((wy + wh)) ]
}

# overflow_item_reads <text> <state>: opens the overflow menu, checks its full-screen item, closes it.
overflow_item_reads() {
  click_on overflowButton
  wait_for 5 menu_open || fail "($2) the overflow menu did not open"
  grep -q "^menuItem.*	$1\$" "$ui_map" || fail "($2) the overflow menu has no '$1' (map: $(grep '^menuItem' "$ui_map" | cut -f6 | tr '\n' ';'))"
  screenshot "$2-menu"
  xdotool key Escape
  wait_for 5 sh -c '! grep -q "^menuItem" "$0"' "$ui_map" || fail "($2) Escape did not close the overflow menu"
}

# expect_state <state> <full: 0 or 1> <area when windowed>: the window manager's state, the
# window's area, the bars and the menu's item all agree; a picture of it.
expect_state() {
  local state=$1 full=$2
  if [ "$full" = 1 ]; then
    wait_for 5 wm_full_screen || fail "($state) openbox does not hold the window full screen"
    wait_for 5 covers_display || fail "($state) the window does not cover the display: $(window_area "$main")"
  else
    wait_for 5 not_wm_full_screen || fail "($state) openbox still holds the window full screen"
    wait_for 5 back_at "$3" \
      || fail "($state) the window is at $(window_area "$main"), not back at $3"
  fi
  wait_for 5 bars_fit || fail "($state) the bars are not laid out for the window at $(window_area "$main"): overflow $(ui_box overflowButton), record $(ui_box recordControl)"
  sleep 0.5
  screenshot "$state"
  overflow_item_reads "$([ "$full" = 1 ] && echo "Exit full screen" || echo "Full screen")" "$state"
  [ "$full" = 1 ] && ! wm_full_screen && fail "($state) closing the menu with Escape left full screen"
  return 0
}

use_ui_map
start_jack
start_openbox
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
window_geometry
main=$WINDOW
# The window first opens at the size of a wide display; the user fits it to this one.
xdotool windowsize "$main" 540 680 windowmove "$main" 20 40
wait_for 5 sh -c 'xwininfo -id "$0" | grep -q "Width: 540"' "$main" || fail "the window did not take the size asked: $(window_area "$main")"
sleep 1
windowed=$(window_area "$main")
[ "$windowed" != "0 0 $screen_w $screen_h" ] || fail "the window starts covering the display"
expect_state windowed 0 "$windowed"

xdotool key F11
expect_state full-by-wm-key 1
xdotool key F11
expect_state left-by-wm-key 0 "$windowed"

# Entered by the window manager's key, left by the application's own key.
xdotool key F11
expect_state full-again 1
xdotool key Escape
expect_state left-by-escape 0 "$windowed"
quit_app
echo "full screen under a window manager: ok"
