#!/usr/bin/env bash
# The name prompts take typing as soon as they open: "Save as new..." and "Rename..." from the
# layout menu, typed into without a click, Return saves and Escape cancels. Run twice: with no
# window manager, and under a plain one (twm), as real desktops have one.
#   prompt_focus_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin prompts "$2" "$@"
presets="" wm_pid=""

# ask_from_layout_menu <item>: opens the layout menu and chooses an item that opens a prompt.
ask_from_layout_menu() {
  click_on layoutButton
  click_on menuItem "$1"
  wait_for 5 sh -c '! grep -q "^menuItem" "$0"' "$ui_map" || fail "the layout menu stayed open after '$1'"
  sleep 0.3
}

# type_into_prompt <text> <key>: types over the suggested name, then presses the key.
type_into_prompt() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key "$2"
}

# prompts_take_typing <name>: the checks, on a fresh home, with the window manager as it is.
prompts_take_typing() {
  use_home "$1"
  presets="$XDG_CONFIG_HOME/Tonarium/presets"
  start_and_find_keys "$app_dir"

  ask_from_layout_menu "Save as new..."
  type_into_prompt "Typed Name" Return
  wait_for 5 test -f "$presets/Typed Name.xml" || fail "($1) the typed name was not saved: $(ls "$presets" | tr '\n' ',')"
  sleep 0.5
  menu_open && fail "($1) Return also reached the layout button behind the prompt"

  ask_from_layout_menu "Save as new..."
  type_into_prompt "Never Saved" Escape
  sleep 1
  [ ! -e "$presets/Never Saved.xml" ] || fail "($1) Escape saved the layout"
  screenshot "$1-after-escape"

  ask_from_layout_menu "Rename..."
  type_into_prompt "Renamed" Return
  wait_for 5 test -f "$presets/Renamed.xml" || fail "($1) the layout was not renamed: $(ls "$presets" | tr '\n' ',')"
  quit_app
}

use_ui_map
start_jack
prompts_take_typing no-window-manager

printf 'RandomPlacement\nUsePPosition "on"\n' >"$work/twmrc"
twm -f "$work/twmrc" >"$out_dir/twm.txt" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; app_cleanup' EXIT
sleep 1
prompts_take_typing window-manager
echo "prompts: ok"
