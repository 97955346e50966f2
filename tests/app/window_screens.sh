#!/usr/bin/env bash
# Opens Tonarium with a working layout saved in the light theme at 600, 1000 and 1400 px wide, and
# once in the dark theme, enters focus mode at 1000 px, checks that every picture shows the theme
# the layout was saved with from the start (the top bar and the canvas), that the window has the
# saved width and that focus mode takes the top bar away, and that each picture is its reference's
# pixel for pixel.
#   window_screens.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_begin window_screens "$3" "$@"
app_dir=$1
src_dir=$2

start_jack

# A home of its own for each start, holding the working layout in the theme and size given.
#   fresh_home <name> <theme> <width> <height>
fresh_home() {
  use_home "$1"
  sed -E -e "s/themeMode=\"[0-9]+\"/themeMode=\"$2\"/" -e "s/ width=\"[0-9]+\"/ width=\"$3\"/" \
    -e "s/ height=\"[0-9]+\"/ height=\"$4\"/" "$src_dir/resources/layouts/WideLayout.xml" \
    >"$XDG_CONFIG_HOME/Tonarium/layout.xml"
}

# editor_geometry: EX, EY, EW and EH of the window's content on screen, from the window and the
# borders its configuration logged.
editor_geometry() {
  window_geometry
  local line
  line=$(grep -o "editor [0-9]*x[0-9]*, titleBar [0-9]* -> [0-9]*, sideBorder [0-9]*" "$log" | tail -n 1)
  [ -n "$line" ] || fail "no window configuration in the log"
  set -- $line   # editor WxH, titleBar A -> T, sideBorder S
  EW=${2%%x*}; EW=${EW%,}
  EH=${2##*x}; EH=${EH%,}
  local top=${6%,} side=$8
  EX=$((X + side / 2))
  EY=$((Y + top - side / 2))
}

# brightness <png> <x> <y>: the perceived brightness of one pixel, 0 to 255.
brightness() { convert "$1" -crop "1x1+$2+$3" -colorspace Gray -format '%[fx:int(255*r)]' info:; }

# dark_pixels <png> <x> <y> <w> <h>: how many pixels of the area have no channel above 110.
dark_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
print(sum(1 for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read()) if max(map(int, m.groups())) <= 110))'
}

# expect_theme <png> <theme>: the top bar and the canvas's empty top-left corner are light in the
# light theme and dark in the dark one.
expect_theme() {
  local picture=$1 theme=$2 bar canvas
  bar=$(brightness "$picture" $((EX + EW / 2)) $((EY + 3)))
  canvas=$(brightness "$picture" $((EX + 8)) $((EY + 60)))
  if [ "$theme" = 1 ]; then
    [ "$bar" -gt 200 ] && [ "$canvas" -gt 200 ] || fail "$(basename "$picture") is not light: top bar $bar, canvas $canvas"
  else
    [ "$bar" -lt 60 ] && [ "$canvas" -lt 60 ] || fail "$(basename "$picture") is not dark: top bar $bar, canvas $canvas"
  fi
}

# shoot <theme> <width> <height> <name> [focus]
shoot() {
  local theme=$1 width=$2 height=$3 name=$4
  fresh_home "$name" "$theme" "$width" "$height"
  start_app "$app_dir"
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "no first frame for $name"
  sleep 1.5
  editor_geometry
  [ "$EW" -eq "$width" ] && [ "$EH" -eq "$height" ] || fail "$name: the window holds ${EW}x$EH, not ${width}x$height"
  screenshot "$name"
  expect_theme "$out_dir/$name.png" "$theme"
  expect_reference "$name"
  echo "$name: ${EW}x$EH at $EX,$EY"

  if [ "${5:-}" = focus ]; then
    # The focus button is the leftmost of the three squares at the right end of the top bar.
    local logo_before
    logo_before=$(dark_pixels "$out_dir/$name.png" $((EX + 25)) $((EY + 12)) 90 22)
    [ "$logo_before" -gt 20 ] || [ "$theme" = 0 ] || fail "$name: no logo text in the top bar"
    click $((EX + EW - 94)) $((EY + 23))
    # The top bar has gone: the logo's place is plain canvas, as light or dark as the rest. A
    # loaded machine can take a while to handle the click, so look again for up to 10 s.
    local top_left corner
    for _ in $(seq 20); do
      sleep 0.5
      screenshot "$name-focus"
      top_left=$(brightness "$out_dir/$name-focus.png" $((EX + 60)) $((EY + 23)))
      corner=$(brightness "$out_dir/$name-focus.png" $((EX + 8)) $((EY + 60)))
      [ "$top_left" -eq "$corner" ] && break
    done
    expect_theme "$out_dir/$name-focus.png" "$theme"
    [ "$top_left" -eq "$corner" ] || fail "$name: focus mode still shows the top bar ($top_left against $corner)"
    expect_reference "$name-focus"
  fi
  quit_app
}

shoot 1 600 720 light-600
shoot 1 1000 720 light-1000 focus
shoot 1 1400 860 light-1400
shoot 0 1000 720 dark-1000 focus
