#!/usr/bin/env bash
# A window manager taking over the running window: the application started with no manager, then
# openbox started, ended with SIGTERM and started again, and once more with frames of no border or
# title bar. Each time the manager frames the window where it stood, the window stays there, the
# control map gives the window's place and size as the display has them, and a click on the
# layout button where the map puts it opens the layout menu. The next start, with no manager,
# opens the window where it stood at the quit. Keeps a picture of each takeover.
#   wm_takeover_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin wm-takeover "$2" "$@"
wm_pid=""

# outer_area <id>: "x y width height" of the root's child that holds the window (the manager's
# frame round it, or the window itself when none runs).
outer_area() {
  local id=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  for _ in $(seq 10); do
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ { print $4 }')
    [ "$((parent))" = "$((root))" ] && break
    id=$parent
  done
  window_area "$id"
}

# framed: whether a window manager has put the main window in a frame of its own.
framed() {
  local root parent
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  parent=$(xwininfo -tree -id "$main" | awk '/Parent window id:/ { print $4 }')
  [ "$((parent))" != "$((root))" ]
}

unframed() { ! framed; }

# map_corner_is <x y>: the control map puts the window's corner there.
map_corner_is() { [ "$(ui_box window | cut -d' ' -f1-2)" = "$1" ]; }

# map_follows_display: the control map's window has the place and size the display gives it.
map_follows_display() { [ "$(ui_box window)" = "$(window_area "$main")" ]; }

# expect_kept <name> <x y>: the window, framed by the manager, has its frame's corner at x y for a
# second, the map agrees with the display, and the layout button opens its menu where the map has it.
expect_kept() {
  local name=$1 corner=$2 area
  wait_for 10 framed || fail "($name) openbox did not frame the window"
  area=$(settled_area "$main")
  [ "$(outer_area "$main" | cut -d' ' -f1-2)" = "$corner" ] \
    || fail "($name) the window moved when openbox took it over: its frame is at $(outer_area "$main"), the window stood at $corner"
  wait_for 5 map_follows_display \
    || fail "($name) the control map puts the window at $(ui_box window), the display at $(window_area "$main")"
  sleep 1
  [ "$(window_area "$main")" = "$area" ] || fail "($name) the window moved by itself to $(window_area "$main") from $area"
  map_follows_display || fail "($name) the control map left the display: $(ui_box window), the display $(window_area "$main")"
  screenshot "$name"
  click_on layoutButton
  wait_for 5 menu_open || fail "($name) a click on the layout button where the map has it opened no menu"
  xdotool key Escape
  wait_for 5 sh -c '! grep -q "^menuItem" "$0"' "$ui_map" || fail "($name) Escape did not close the layout menu"
}

use_ui_map
start_jack
start_until_painted "$app_dir"
window_geometry_as_mapped
main=$WINDOW
stood=$(settled_area "$main")
[ "$(ui_box window)" = "$stood" ] || fail "the control map puts the window at $(ui_box window), the display at $stood"
[ "${stood%% *}" != 0 ] || fail "the window starts at the display's left edge, which would hide a jump there: $stood"

start_openbox
expect_kept first-manager "$(echo "$stood" | cut -d' ' -f1-2)"

# Ended with SIGTERM, openbox gives the window back where its frame stood; started again, it
# takes the window over from there.
framed_at=$(outer_area "$main" | cut -d' ' -f1-2)
stop_openbox
wait_for 10 unframed || fail "openbox ended and left the window in its frame"
start_openbox
expect_kept second-manager "$framed_at"

# A manager whose frame has no title bar and no border leaves the window where it stood and tells
# it nothing: the place the application read while the frame still stood at the screen's corner
# must not stay its own.
stop_openbox
wait_for 10 unframed || fail "openbox ended and left the window in its frame"
unmanaged_at=$(settled_area "$main" | cut -d' ' -f1-2)
start_openbox bare
expect_kept bare-manager "$unmanaged_at"
[ "$(window_area "$main" | cut -d' ' -f1-2)" = "$unmanaged_at" ] \
  || fail "(bare-manager) a frame with no border moved the window itself: $(window_area "$main"), it stood at $unmanaged_at"

# Moved elsewhere with no manager, the window is found there at the next start.
stop_openbox
wait_for 10 unframed || fail "openbox ended and left the window in its frame"
xdotool windowmove "$main" 100 60
wait_for 5 map_corner_is "100 60" || fail "the window did not take the place asked: $(window_area "$main")"
at_quit=$(settled_area "$main")
quit_app
mv "$log" "$out_dir/first-start.log"

start_until_painted "$app_dir"
window_geometry_as_mapped
main=$WINDOW
reopened=$(settled_area "$main")
[ "$(echo "$reopened" | cut -d' ' -f1-2)" = "$(echo "$at_quit" | cut -d' ' -f1-2)" ] \
  || fail "the next start opened the window at $reopened, not where it stood at the quit ($at_quit)"
quit_app
echo "window manager takeover: ok"
