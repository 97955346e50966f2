#!/usr/bin/env bash
# A capture refused while the options window is open says so in front of the window the user
# acted in: desktop audio switched on in the options with no sound server to capture from brings
# its card up inside the options window, and the display's stacking order has the options window
# above the main window and topmost over the card; a layout that switches desktop audio on, chosen
# in the main window while the options stay open, brings its card up in the main window, topmost
# over it. Checked with no window manager (the root window's children) and under one (openbox's
# client list). Keeps a picture of each card.
#   options_dialog_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin options-dialog "$2" "$@"
wm_pid=""
# No sound server answers here, whatever the machine runs.
export PULSE_SERVER="unix:$work/no-sound-server"

# topmost_at <x> <y>: the topmost viewable top-level window (decimal id) whose area holds the point.
topmost_at() {
  local id top=""
  for id in $(stacking_order); do
    viewable "$id" || continue
    read -r X Y WIDTH HEIGHT <<<"$(window_area "$id")"
    if [ "$1" -ge "$X" ] && [ "$1" -lt $((X + WIDTH)) ] && [ "$2" -ge "$Y" ] && [ "$2" -lt $((Y + HEIGHT)) ]; then
      top=$id
    fi
  done
  echo "$top"
}

# scroll_into_view <name> <top> <bottom> <x> <y>: turns the wheel over the point x,y until the
# control of the map lies between the screen rows top and bottom, and sets rx ry rw rh to its box.
# A slower build takes longer to scroll and to write the map: each wheel click waits until the
# map shows the control where the one before left it, so clicks neither pile up unseen nor run
# out before the page catches up; one that moved nothing is sent again after 5 s. The budget is
# wait_for's, 30 s, scaled as it scales.
scroll_into_view() {
  local name=$1 top=$2 bottom=$3 px=$4 py=$5
  local slowdown=${TONARIUM_TEST_SLOWDOWN:-1}
  local ticks=$((30 * slowdown * 10)) resend=$((5 * slowdown * 10))
  local clicked_at="" idle=0
  rx="" ry="" rw="" rh=""
  for _ in $(seq "$ticks"); do
    read -r rx ry rw rh <<<"$(ui_box "$name" 2>/dev/null)"
    if [ -n "$ry" ]; then
      [ "$ry" -gt "$top" ] && [ $((ry + rh)) -lt "$bottom" ] && return 0
      if [ "$ry" != "$clicked_at" ] || [ "$idle" -ge "$resend" ]; then
        # Button 5 turns the wheel down, so the page moves up; button 4 the other way.
        xdotool mousemove "$px" "$py" click "$([ "$ry" -gt "$top" ] && echo 5 || echo 4)"
        clicked_at=$ry idle=0
      fi
    fi
    idle=$((idle + 1))
    sleep 0.1
  done
  return 1
}

# position_in_stack <id>: the window's place in the stacking order from the bottom (0 first).
position_in_stack() { stacking_order | grep -nx "$1" | cut -d: -f1; }

# card_in_front_of_options <name>: the checks, on a fresh home, with the window manager as it is.
card_in_front_of_options() {
  local name=$1
  use_home "$name"
  mkdir -p "$XDG_CONFIG_HOME/Tonarium/presets"
  cp "$work/desktop-capture.xml" "$XDG_CONFIG_HOME/Tonarium/presets/Desktop Capture.xml"
  start_and_find_keys "$app_dir"
  local main=$WINDOW

  click_on settingsButton
  wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "($name) the options did not open"
  local options
  options=$(xdotool search --onlyvisible --name '^Options$' | head -1)
  local ox oy ow oh
  read -r ox oy ow oh <<<"$(settled_area "$options")"

  # The desktop audio row, scrolled into the page's view: above the footer that holds "Done".
  wait_for 10 ui_has optionsDone || fail "($name) the options' footer is not in the map"
  local footer rx ry rw rh
  footer=$(ui_box optionsDone | awk '{ print $2 - 16 }')
  scroll_into_view "audioSource.Desktop audio" $((oy + 60)) "$footer" $((ox + ow * 2 / 3)) $((oy + oh / 2)) \
    || fail "($name) the desktop audio row never came into view between $((oy + 60)) and the footer at $footer (last at ${ry:-nowhere}; map: $(tr '\t\n' ' ;' <"$ui_map"))"
  screenshot "$name-options"
  click $((rx + 16)) $((ry + rh / 2)) # its enable box

  wait_for 10 ui_text_is promptTitle "Tonarium can't capture desktop audio" \
    || fail "($name) no desktop audio card came up (map: $(tr '\t\n' ' ;' <"$ui_map"))"
  grep -q "Desktop capture" "$log" || fail "($name) the log does not tell the capture's failure"
  sleep 0.5
  screenshot "$name-card"

  # Measured again: the window may have taken its final size only after the first measure.
  read -r ox oy ow oh <<<"$(window_area "$options")"
  read -r cx cy cw ch <<<"$(ui_box promptCard)"
  [ "$cx" -ge "$ox" ] && [ "$cy" -ge "$oy" ] && [ $((cx + cw)) -le $((ox + ow)) ] && [ $((cy + ch)) -le $((oy + oh)) ] \
    || fail "($name) the card at $cx,$cy ${cw}x$ch is not within the options window at $ox,$oy ${ow}x$oh"
  read -r kx ky kw kh <<<"$(ui_box promptConfirm)"
  local order top
  order=$(stacking_order | tr '\n' ' ')
  top=$(topmost_at $((kx + kw / 2)) $((ky + kh / 2)))
  echo "$name: stacking order, bottom to top: $order; main window $main, options $options; topmost over the card's button: $top" \
    | tee -a "$out_dir/stacking.txt"
  [ "$top" = "$options" ] || fail "($name) the window over the card's button is $top, not the options window $options (stacking: $order)"
  [ "$(position_in_stack "$options")" -gt "$(position_in_stack "$main")" ] \
    || fail "($name) the options window $options is below the main window $main (stacking: $order)"

  # Its one button closes it, and the options stay open.
  click $((kx + kw / 2)) $((ky + kh / 2))
  wait_for 5 sh -c "! grep -q '^promptCard' '$ui_map'" || fail "($name) the card's button did not close it"
  xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "($name) the options closed with the card"
  screenshot "$name-after"

  # Back in the main window (a click on its logo), the user chooses a layout that switches
  # desktop audio on; the options stay open.
  read -r sx sy sw sh <<<"$(ui_box sourceSelector.0)"
  click $((sx - 60)) $((sy + sh / 2))
  sleep 0.5
  click_on layoutButton
  click_on menuItem "Desktop Capture"
  wait_for 10 ui_text_is promptTitle "Tonarium can't capture desktop audio" || fail "($name) no card for the layout's desktop audio"
  sleep 0.5
  screenshot "$name-card-from-main"
  xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "($name) the options closed"
  read -r kx ky kw kh <<<"$(ui_box promptConfirm)"
  order=$(stacking_order | tr '\n' ' ')
  top=$(topmost_at $((kx + kw / 2)) $((ky + kh / 2)))
  echo "$name, from the main window: stacking order, bottom to top: $order; main window $main, options $options; topmost over the card's button: $top" \
    | tee -a "$out_dir/stacking.txt"
  [ "$top" = "$main" ] || fail "($name) the window over the card's button is $top, not the main window $main the layout was chosen in (stacking: $order)"
  click $((kx + kw / 2)) $((ky + kh / 2))
  wait_for 5 sh -c "! grep -q '^promptCard' '$ui_map'" || fail "($name) the card's button did not close it"
  quit_app
}

use_ui_map
start_jack

# A layout with desktop audio switched on, from the working layout a first start writes.
use_home seed
start_and_find_keys "$app_dir"
quit_app
grep -q 'desktopOn="0"' "$XDG_CONFIG_HOME/Tonarium/layout.xml" || fail "the working layout has no desktop audio switch"
sed 's/desktopOn="0"/desktopOn="1"/' "$XDG_CONFIG_HOME/Tonarium/layout.xml" >"$work/desktop-capture.xml"

card_in_front_of_options no-window-manager

start_openbox
card_in_front_of_options window-manager
echo "options dialog: ok"
