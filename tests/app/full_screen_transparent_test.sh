#!/usr/bin/env bash
# The transparent background switched from the options while the main window is full screen
# under a window manager (openbox), which keeps that state on the native window that the switch
# makes anew: after each switch the window manager still holds the rebuilt window full screen
# over the whole display, and after Done and Escape the window is back at the size and place it
# had before full screen. The background switched on and off again leaves the named layout as it
# was: not marked changed, and its file still holds the window's own size, not the display's.
# Entered by the top bar's button and by the window manager's own key (F11). Keeps a picture of
# each state.
#   full_screen_transparent_test.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
src_dir=$2
app_begin full-screen-transparent "$3" "$@"
wm_pid=""

# wm_full_screen: whether openbox holds the main window in its full-screen state.
wm_full_screen() { xprop -id "$WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }

not_wm_full_screen() { ! wm_full_screen; }

# at_area <area>: whether the main window stands at that area ("x y width height").
at_area() { [ "$(window_area "$WINDOW")" = "$1" ]; }

# unchanged <step>: the layout shows and keeps no changed mark.
unchanged() {
  ! grep -q '^saveButton' "$ui_map" || fail "($entry: $1) the top bar offers Save for an unchanged layout"
  [ ! -e "$marker" ] || fail "($entry: $1) the layout is marked changed on disk"
}

# map_follows: the control map places the top bar's gear at the main window's right edge. The
# application learns of a size the window manager gave its window, and writes the map anew, a
# moment after the display shows it: a click meanwhile would land where the control was.
map_follows() {
  local wx wy ww wh bx by bw bh
  read -r wx wy ww wh <<<"$(window_area "$WINDOW")"
  read -r bx by bw bh <<<"$(ui_box settingsButton)"
  [ -n "${bw:-}" ] && [ $((bx + bw)) -le $((wx + ww)) ] && [ $((bx + bw)) -ge $((wx + ww - 40)) ]
}

# held_full_screen <step>: the main window (measured anew: a switch rebuilds it) is in the window
# manager's full-screen state and covers the display.
held_full_screen() {
  wait_for 10 measure_window || fail "($entry: $1) no main window"
  wait_for 5 wm_full_screen || { window_geometry; wm_full_screen; } \
    || fail "($entry: $1) openbox does not hold the window full screen (state: $(xprop -id "$WINDOW" _NET_WM_STATE))"
  wait_for 5 at_area "0 0 1600 1000" || fail "($entry: $1) the window does not cover the display: $(window_area "$WINDOW")"
  wait_for 5 map_follows || fail "($entry: $1) the control map does not follow the window: the gear at $(ui_box settingsButton)"
}

# layout_size: "width height" the working layout's file holds.
layout_size() {
  sed -n 's/.*<TonariumLayout[^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1 \2/p' "$XDG_CONFIG_HOME/Tonarium/layout.xml" | head -1
}

# through_switches <entry: button or key>: full screen entered that way, the background switched
# on and off from the options, Done, Escape.
through_switches() {
  entry=$1
  use_home "$entry"
  cp "$src_dir/resources/layouts/WideLayout.xml" "$XDG_CONFIG_HOME/Tonarium/layout.xml"
  printf 'Wide Layout' >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
  marker="$XDG_CONFIG_HOME/Tonarium/active-preset-dirty"

  start_app "$app_dir"
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "($entry) the window never painted"
  ui_find layoutButton # the map is written
  window_geometry
  # Off the display's edges, and of a size of its own, so that neither can pass for another.
  xdotool windowsize "$WINDOW" 1180 760 windowmove "$WINDOW" 130 90
  wait_for 5 sh -c 'xwininfo -id "$0" | grep -q "Width: 1180"' "$WINDOW" || fail "($entry) the window did not take the size asked: $(window_area "$WINDOW")"
  wait_for 5 map_follows || fail "($entry) the control map does not follow the window: the gear at $(ui_box settingsButton)"
  sleep 1 # the resize is saved as the layout's own
  local windowed size
  windowed=$(window_area "$WINDOW")
  click_on saveButton # the size is the named layout's now
  wait_for 5 sh -c '! grep -q "^saveButton" "$0"' "$ui_map" || fail "($entry) Save did not take the layout as saved"
  wait_for 5 sh -c '[ ! -e "$0" ]' "$marker" || fail "($entry) the layout stays marked changed after Save"
  size=$(layout_size)
  screenshot "$entry-windowed"

  if [ "$entry" = key ]; then xdotool key F11; else click_on fullScreenButton; fi
  held_full_screen "full screen"
  unchanged "full screen"

  open_options_at backdrop
  scroll_options_to optionsTransparent
  switch_transparency ON
  held_full_screen "transparent"
  # The switch saves the working layout at once: with the layout's own size, not the display's.
  wait_for 5 grep -q 'canvasTransparent="1"' "$XDG_CONFIG_HOME/Tonarium/layout.xml" || fail "($entry) the switch did not save the layout"
  [ "$(layout_size)" = "$size" ] || fail "($entry) saved in full screen, the layout's file holds the size $(layout_size), not $size"
  sleep 0.5
  screenshot "$entry-transparent"
  switch_transparency OFF
  held_full_screen "opaque again"
  click_on optionsDone
  wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Options$" >/dev/null' || fail "($entry) Done did not close the options"
  held_full_screen "options closed"
  sleep 0.5
  screenshot "$entry-options-closed"

  xdotool key Escape
  wait_for 5 not_wm_full_screen || fail "($entry) Escape did not leave full screen"
  wait_for 5 at_area "$windowed" || fail "($entry) Escape did not give the window back its place: $(window_area "$WINDOW"), not $windowed"
  wait_for 5 map_follows || fail "($entry) the control map does not follow the window: the gear at $(ui_box settingsButton)"
  sleep 1 # past the working layout's save
  screenshot "$entry-back"
  unchanged "back from full screen"
  [ "$(layout_size)" = "$size" ] || fail "($entry) the layout's file holds the size $(layout_size), not $size"
  quit_app
  [ "$(layout_size)" = "$size" ] || fail "($entry) after quitting the layout's file holds the size $(layout_size), not $size"
}

use_ui_map
start_jack
start_openbox
through_switches button
through_switches key
echo "the transparent switch in full screen under a window manager: ok"
