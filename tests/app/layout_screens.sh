#!/usr/bin/env bash
# Opens Tonarium once per built-in layout and theme, with that layout as the working layout, and
# keeps a picture of its window at the layout's own size, which must be its reference's pixel for
# pixel.
#   layout_screens.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_begin layout_screens "$3" "$@"
app_dir=$1
src_dir=$2

start_jack

for layout in WideLayout MeterLayout MobileLayout TeachingLayout; do
  for theme in 0 1; do
    use_home "$layout-$theme"
    sed -E "s/themeMode=\"[0-9]+\"/themeMode=\"$theme\"/" "$src_dir/resources/layouts/$layout.xml" \
      >"$XDG_CONFIG_HOME/Tonarium/layout.xml"

    center_pointer
    "$app_dir/Tonarium" >"$out_dir/$layout-$theme.stdout.txt" 2>&1 &
    app_pid=$!
    wait_for 60 grep -q "window: first frame painted" "$log" 2>/dev/null || fail "no frame for $layout"
    wait_for_installed_fonts
    sleep 2
    window_geometry
    name=$([ "$theme" = 1 ] && echo light || echo dark)
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out_dir/$layout-$name.png"
    echo "$layout $name: ${WIDTH}x${HEIGHT}"
    # The spectrogram writes silence with the tilt's faint ramp at its top rows (a few levels)
    # up to the line the frames have reached, which moves from run to run.
    fuzz=0
    [ "$layout" = MeterLayout ] && fuzz=4%
    expect_reference "$layout-$name" "$fuzz"

    # Only the pictures matter here: a slow quit is cut short.
    kill -INT "$app_pid"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  done
done
