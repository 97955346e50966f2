#!/usr/bin/env bash
# A named layout opened unchanged, full screen by the top bar's button and back by Escape, with no
# window manager: the layout is not marked changed (no "Save" in the top bar, no marker file), in
# full screen nor after it, and after a restart it still is not. Keeps a picture of the window after each step.
#   full_screen_layout_test.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_dir=$1
src_dir=$2
app_begin full_screen_layout "$3" "$@"

use_ui_map
start_jack
use_home named
cp "$src_dir/resources/layouts/WideLayout.xml" "$XDG_CONFIG_HOME/Tonarium/layout.xml"
printf 'Wide Layout' >"$XDG_CONFIG_HOME/Tonarium/active-preset.txt"
marker="$XDG_CONFIG_HOME/Tonarium/active-preset-dirty"

# unchanged <step>: the layout shows and keeps no changed mark.
unchanged() {
  ! grep -q '^saveButton' "$ui_map" || fail "($1) the top bar offers Save for an unchanged layout"
  [ ! -e "$marker" ] || fail "($1) the layout is marked changed on disk"
}

# at_area <area>: whether the main window stands at that area ("x y width height").
at_area() { [ "$(window_area "$WINDOW")" = "$1" ]; }

start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
ui_find layoutButton # the map is written
sleep 1              # past the window's settling, after which a resize counts as the user's
window_geometry
windowed=$(window_area "$WINDOW")
unchanged "opened"
screenshot opened

click_on fullScreenButton
wait_for 5 at_area "0 0 1600 1000" || fail "full screen did not cover the display: $(window_area "$WINDOW")"
sleep 1
screenshot full-screen
unchanged "full screen"
xdotool key Escape
wait_for 5 at_area "$windowed" || fail "Escape did not give the window back its place: $(window_area "$WINDOW"), not $windowed"
sleep 1 # past the working layout's save
screenshot back
unchanged "back from full screen"

quit_app
# The same settings, a log of its own for the second run.
export XDG_STATE_HOME="$work/named/.local/state-restarted"
log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted after the restart"
ui_find layoutButton
sleep 1
screenshot restarted
unchanged "after a restart"
quit_app
echo "full screen and back leaves the layout unchanged: ok"
