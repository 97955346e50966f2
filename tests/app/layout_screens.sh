#!/usr/bin/env bash
# Opens Tonarium once per built-in layout and theme, with that layout as the working layout, and
# keeps a picture of its window at the layout's own size, to be looked at.
#   layout_screens.sh <app folder> <source folder> <output folder>
set -euo pipefail

app_dir=$1
src_dir=$2
out_dir=$3

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" "$@"
fi

mkdir -p "$out_dir"
export JACK_DEFAULT_SERVER="tonarium-screens-$$" JACK_NO_AUDIO_RESERVATION=1
jack_pid="" app_pid="" work=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out_dir/jackd.txt" 2>&1 &
jack_pid=$!
wait_for 10 jack_lsp >/dev/null 2>&1 || { echo "screens: no JACK dummy server"; exit 1; }

for layout in WideLayout MeterLayout MobileLayout TeachingLayout; do
  for theme in 0 1; do
    work=$(mktemp -d /tmp/tonarium-screens-XXXXXX)
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
    mkdir -p "$XDG_CONFIG_HOME/Tonarium"
    sed -E "s/themeMode=\"[0-9]+\"/themeMode=\"$theme\"/" "$src_dir/resources/layouts/$layout.xml" \
      >"$XDG_CONFIG_HOME/Tonarium/layout.xml"

    "$app_dir/Tonarium" >"$out_dir/$layout-$theme.stdout.txt" 2>&1 &
    app_pid=$!
    log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
    wait_for 60 grep -q "window: first frame painted" "$log" 2>/dev/null || { echo "screens: no frame for $layout"; exit 1; }
    sleep 2
    # The largest window of that name is the main one.
    best=0
    for id in $(xdotool search --name '^Tonarium$'); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
        best=$((WIDTH * HEIGHT)); wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
      fi
    done
    X=$wx Y=$wy WIDTH=$ww HEIGHT=$wh
    name=$([ "$theme" = 1 ] && echo light || echo dark)
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out_dir/$layout-$name.png"
    echo "$layout $name: ${WIDTH}x${HEIGHT}"

    kill -INT "$app_pid"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    rm -rf "$work"
    work=""
  done
done
