#!/usr/bin/env bash
# A working layout with a transparent background: the checkerboard backdrop stands directly below
# the main window in the display's stacking order (the root window's children, as XQueryTree lists
# them, where the main window stands as the frame a window manager put round it), again after the
# main window was raised, and a click on the gear opens the options. Checked with no window
# manager and under one (openbox). Then, with the options open, the transparent background is
# switched on and off from them: the options stay above the main window, which each switch
# rebuilds, and the gear brings them back when another program raised the main window over them.
# Without a window manager, focus mode's floating controls stay above the main window through the
# same switches. Keeps a picture of each.
#   transparent_backdrop_test.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
src_dir=$2
app_begin transparent-backdrop "$3" "$@"
wm_pid=""

# root_children: the root window's children from bottom to top, in decimal, one a line.
root_children() {
  xwininfo -root -children | awk '/^ +0x[0-9a-f]+ / { print $1 }' | tac | while read -r id; do printf '%d\n' "$id"; done
}

# top_level_of <id>: the root window's child that holds the window, in decimal.
top_level_of() {
  local id=$1 parent root
  root=$(printf '%d' "$(xwininfo -root | awk '/Window id:/ { print $4 }')")
  for _ in $(seq 10); do
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ { print $4 }')
    parent=$(printf '%d' "$parent")
    [ "$parent" = "$root" ] && { echo "$id"; return; }
    id=$parent
  done
}

# backdrop_of <main id>: the unnamed root child that covers exactly the main window's area;
# nothing, and success, while there is none, so that a caller under set -e polls for it.
backdrop_of() {
  local area id
  area=$(window_area "$1")
  for id in $(root_children); do
    [ "$id" = "$1" ] && continue
    viewable "$id" || continue
    xwininfo -id "$id" | grep -q '"Tonarium"' && continue
    [ "$(window_area "$id")" = "$area" ] && { echo "$id"; return; }
  done
  return 0
}

# place_of <id>: the window's place among the root's children, from the bottom (1 first).
place_of() { root_children | grep -nx "$1" | cut -d: -f1; }

# directly_below <lower> <upper>: the lower window's place is the upper one's less one.
directly_below() {
  local lower upper
  lower=$(place_of "$1") upper=$(place_of "$2")
  [ -n "$lower" ] && [ -n "$upper" ] && [ $((lower + 1)) -eq "$upper" ]
}

check_backdrop() {
  local name=$1
  use_home "$name"
  sed -E '0,/themeMode="([0-9]+)"/s//themeMode="\1" canvasTransparent="1"/' "$src_dir/resources/layouts/WideLayout.xml" \
    >"$XDG_CONFIG_HOME/Tonarium/layout.xml"
  start_app "$app_dir"
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "($name) the window never painted"
  wait_for 10 grep -q "Transparent background ON" "$log" || fail "($name) the background did not become transparent"
  window_geometry
  local main=$WINDOW top backdrop
  top=$(top_level_of "$main")
  for _ in $(seq 50); do backdrop=$(backdrop_of "$main"); [ -n "$backdrop" ] && break; sleep 0.1; done
  [ -n "$backdrop" ] || fail "($name) no backdrop window over the main window's area $(window_area "$main")"
  wait_for 5 directly_below "$backdrop" "$top" \
    || fail "($name) the backdrop $backdrop is not directly below the main window $top: $(root_children | tr '\n' ' ')"
  echo "$name: root children, bottom to top: $(root_children | tr '\n' ' '); main window $top, backdrop $backdrop" | tee -a "$out_dir/stacking.txt"
  sleep 0.5
  screenshot "$name-window"

  # Raised over the window by another program, it is back below within a second.
  xdotool windowraise "$backdrop"
  wait_for 3 directly_below "$backdrop" "$top" || fail "($name) the backdrop stayed over the main window after it was raised"

  click_on settingsButton
  wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "($name) a click on the gear did not open the options"
  sleep 0.5
  screenshot "$name-options"
  quit_app
}

# above <upper> <lower>: the upper window's place among the root's children is over the lower's.
above() {
  local upper lower
  upper=$(place_of "$1") lower=$(place_of "$2")
  [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -gt "$lower" ]
}

# switch_from_options <name>: the transparent background switched on and off from the options,
# which stay above the main window (rebuilt by each switch) in the stacking order; raised over
# them, the main window gives them back to a click on the gear.
switch_from_options() {
  local name=$1 state main top options
  use_home "$name-switch"
  start_until_painted "$app_dir"
  open_options_at backdrop
  options=$(top_level_of "$options_window")
  scroll_options_to optionsTransparent
  for state in ON OFF; do
    switch_transparency "$state"
    window_geometry
    main=$WINDOW
    top=$(top_level_of "$main")
    wait_for 5 above "$options" "$top" \
      || fail "($name) after the switch $state the options $options are not above the main window $top: $(root_children | tr '\n' ' ')"
    echo "$name, switched $state from the options: root children, bottom to top: $(root_children | tr '\n' ' '); main window $top, options $options" \
      | tee -a "$out_dir/stacking.txt"
    sleep 0.5
    screenshot "$name-switched-$state"
  done

  # Put behind the main window by another program, the options come back to the gear.
  xdotool windowraise "$main"
  wait_for 5 above "$top" "$options" || fail "($name) the main window could not be raised over the options"
  click_on settingsButton
  wait_for 5 above "$options" "$top" || fail "($name) the gear did not bring the options back above the main window"
  sleep 0.5
  screenshot "$name-options-by-gear"
  quit_app
}

# floating_controls: the id of the floating controls' window (focus mode's way out, a 28 px square
# of its own over the main window's top right corner), when it shows; nothing, and success, while
# it does not.
floating_controls() {
  local id
  for id in $(root_children); do
    viewable "$id" && [ "$(window_area "$id" | cut -d' ' -f3-)" = "28 28" ] && { echo "$id"; return; }
  done
  return 0
}

# switch_in_focus_mode <name>: with the options open, focus mode is entered from the main window and
# its floating controls show above it; the transparent background switched on and off from the
# options rebuilds the main window, and the controls stand above it again after each switch.
switch_in_focus_mode() {
  local name=$1 state top floating
  use_home "$name-focus"
  start_until_painted "$app_dir"
  open_options_at backdrop
  scroll_options_to optionsTransparent
  click_on focusButton
  for _ in $(seq 50); do floating=$(floating_controls); [ -n "$floating" ] && break; sleep 0.1; done
  [ -n "$floating" ] || fail "($name) focus mode shows no floating controls: $(root_children | tr '\n' ' ')"
  for state in ON OFF; do
    switch_transparency "$state"
    window_geometry
    top=$(top_level_of "$WINDOW")
    wait_for 5 above "$floating" "$top" \
      || fail "($name) after the switch $state the floating controls $floating are not above the main window $top: $(root_children | tr '\n' ' ')"
    echo "$name, focus mode, switched $state: root children, bottom to top: $(root_children | tr '\n' ' '); main window $top, floating controls $floating" \
      | tee -a "$out_dir/stacking.txt"
  done
  sleep 0.5
  screenshot "$name-focus-mode-switched"
  quit_app
}

use_ui_map
start_jack
check_backdrop no-window-manager
switch_from_options no-window-manager
switch_in_focus_mode no-window-manager
start_openbox
check_backdrop openbox
switch_from_options openbox
stop_openbox
