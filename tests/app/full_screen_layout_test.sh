#!/usr/bin/env bash
# Each built-in layout opened unchanged, full screen by the top bar's button (or the overflow
# menu's item, where the window is narrow) and back by Escape, with no window manager: the layout
# is not marked changed (no "Save" in the top bar, no marker file), in full screen nor after it,
# and after a restart it still is not. A widget whose automatic settings follow its size (the
# Meter layout's spectrum and spectrogram) must store the choice, not what the full-screen size
# made of it. Keeps a picture of the window after each step.
#   full_screen_layout_test.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_dir=$1
src_dir=$2
app_begin full_screen_layout "$3" "$@"

use_ui_map
start_jack

# unchanged <step>: the layout shows and keeps no changed mark.
unchanged() {
  ! grep -q '^saveButton' "$ui_map" || fail "($layout: $1) the top bar offers Save for an unchanged layout"
  [ ! -e "$marker" ] || fail "($layout: $1) the layout is marked changed on disk"
}

# at_area <area>: whether the main window stands at that area ("x y width height").
at_area() { [ "$(window_area "$WINDOW")" = "$1" ]; }

# through_full_screen <file> <name>: the built-in layout of that file, named so, opened as the
# active one in a home of its own, through full screen and back, then a restart.
through_full_screen() {
  layout=$1
  use_home "$layout"
  cp "$src_dir/resources/layouts/$layout.xml" "$XDG_CONFIG_HOME/Tonarium/layout.xml"
  printf '%s' "$2" >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
  marker="$XDG_CONFIG_HOME/Tonarium/active-preset-dirty"

  start_app "$app_dir"
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "($layout) the window never painted"
  ui_find layoutButton # the map is written
  sleep 1              # past the window's settling, after which a resize counts as the user's
  window_geometry
  local windowed
  windowed=$(window_area "$WINDOW")
  unchanged "opened"
  screenshot "$layout-opened"

  # A narrow window (the Mobile layout's) holds the full-screen item in its overflow menu.
  if ui_has fullScreenButton; then
    click_on fullScreenButton
  else
    click_on overflowButton
    wait_for 5 menu_open || fail "($layout) the overflow menu did not open"
    click_on menuItem "Full screen"
  fi
  wait_for 5 at_area "0 0 1600 1000" || fail "($layout) full screen did not cover the display: $(window_area "$WINDOW")"
  sleep 1
  screenshot "$layout-full-screen"
  unchanged "full screen"
  xdotool key Escape
  wait_for 5 at_area "$windowed" || fail "($layout) Escape did not give the window back its place: $(window_area "$WINDOW"), not $windowed"
  sleep 1 # past the working layout's save
  screenshot "$layout-back"
  unchanged "back from full screen"

  quit_app
  # The same settings, a log of its own for the second run.
  export XDG_STATE_HOME="$work/$layout/.local/state-restarted"
  log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
  start_app "$app_dir"
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "($layout) the window never painted after the restart"
  ui_find layoutButton
  sleep 1
  screenshot "$layout-restarted"
  unchanged "after a restart"
  quit_app
}

through_full_screen WideLayout "Wide Layout"
through_full_screen MeterLayout "Meter Layout"
through_full_screen MobileLayout "Mobile Layout"
through_full_screen TeachingLayout "Teaching Layout"
echo "full screen and back leaves each built-in layout unchanged: ok"
