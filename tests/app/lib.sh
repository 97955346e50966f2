# Shared steps of the scripts that run the built application for real: a virtual display, a fresh
# home, a clocked JACK dummy server, the developer MIDI input, screenshots and pixel checks.
# Source it, then call app_begin first:
#   . "$(dirname "$0")/lib.sh"
#   app_begin <name> <output folder> "$@"
# Every helper that can fail calls fail, which prints the application's log and exits 1.

# app_begin <name> <output folder> <the script's own arguments...>
# Re-runs the calling script under Xvfb when there is no display; then makes the output folder,
# a fresh HOME with its XDG folders, and sets the cleanup that stops what app_* started.
app_begin() {
  test_name=$1
  out_dir=$2
  shift 2
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" "$@"
  fi
  mkdir -p "$out_dir"
  work=$(mktemp -d "/tmp/tonarium-$test_name-XXXXXX")
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
  mkdir -p "$HOME"
  log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
  jack_pid="" app_pid=""
  trap app_cleanup EXIT
}

app_cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
}

# fail <message>: to standard error, so that no redirection of the caller hides it.
fail() {
  {
    echo "$test_name: FAILED: $*"
    [ -f "${log:-}" ] && { echo "--- log:"; cat "$log"; }
  } >&2
  exit 1
}

# wait_for <seconds> <command...>: polls the command every 0.1 s until it succeeds.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Starts a JACK dummy server of its own, clocked at 48 kHz with 256-sample periods.
start_jack() {
  export JACK_DEFAULT_SERVER="tonarium-$test_name-$$" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out_dir/jackd.txt" 2>&1 &
  jack_pid=$!
  wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the JACK dummy server did not start"
}

# make_midi_pipe: the named pipe the application (started after this) reads as its input
# "Tonarium Test Input".
make_midi_pipe() {
  midi_pipe="$work/midi-in"
  mkfifo "$midi_pipe"
  export TONARIUM_TEST_MIDI_PIPE="$midi_pipe"
}

# send_midi <bytes as \x escapes>: writes them to the test input.
send_midi() { printf "$1" >"$midi_pipe"; }

# start_app <app folder>: starts the application and waits for its start banner, the prepared
# audio device and its window.
start_app() {
  "$1/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
  app_pid=$!
  wait_for 30 grep -q -- "--- Tonarium starting (format: Standalone) ---" "$log" 2>/dev/null \
    || fail "no start banner in the log"
  wait_for 30 grep -q "audio: prepared at 48000 Hz, 256 samples" "$log" || fail "the audio device was not prepared"
  wait_for 30 xdotool search --name '^Tonarium$' >/dev/null || fail "no window named Tonarium"
}

# window_geometry: sets X, Y, WIDTH and HEIGHT to the largest window named Tonarium (the main
# one; a shutdown or plug-in window may share the name).
window_geometry() {
  local best=0 id wx=0 wy=0 ww=0 wh=0
  for id in $(xdotool search --name '^Tonarium$'); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
      best=$((WIDTH * HEIGHT)); wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
    fi
  done
  [ "$best" -gt 0 ] || fail "no window named Tonarium"
  X=$wx Y=$wy WIDTH=$ww HEIGHT=$wh
}

# click <x> <y>: a left click at a screen position.
click() { xdotool mousemove "$1" "$2" click 1; }

# screenshot <name>: the whole screen as <output folder>/<name>.png.
screenshot() {
  import -window root "$out_dir/$1.png" || fail "no screenshot $1"
}

# quit_app: asks the application to quit as the desktop would (SIGINT) and checks that it exits
# with status 0 within 10 s, having torn its window down exactly once.
quit_app() {
  kill -INT "$app_pid"
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s (a blocked message thread?)"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the application exited with status $status"
  [ "$(grep -cF "shutdown: editor teardown begin" "$log")" -eq 1 ] || fail "the window's teardown did not begin exactly once"
  [ "$(grep -cF "shutdown: editor teardown done" "$log")" -eq 1 ] || fail "the window's teardown did not finish exactly once"
  cp "$log" "$out_dir/Tonarium.log"
}

# white_key_row <png> <x>: the screen row through the lower half of the keyboard's white keys,
# found in a picture where no key is lit: the lowest run of 12 near-white pixels in column x of
# the main window. Prints nothing when there is none.
white_key_row() {
  local y
  y=$(convert "$1" -crop "1x$HEIGHT+$2+$Y" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
rows = [tuple(map(int, m.groups())) for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())]
run = 0
for y in range(len(rows) - 1, -1, -1):
    run = run + 1 if min(rows[y]) > 200 else 0
    if run == 12:
        print(y + 6)
        break
')
  [ -n "$y" ] && echo $((Y + y))
}

# lit_keys <png> <row>: the screen x of the middle of every lit white key along a row from
# white_key_row, left to right: runs of at least 6 strongly coloured pixels (the largest and
# smallest of red, green and blue at least 80 apart) within the main window.
lit_keys() {
  convert "$1" -crop "${WIDTH}x1+$X+$2" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
x0 = int(sys.argv[1])
pixels = [tuple(map(int, m.groups())) for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())]
run, out = 0, []
for x, rgb in enumerate(pixels + [(0, 0, 0)]):
    if max(rgb) - min(rgb) >= 80:
        run += 1
        continue
    if run >= 6:
        out.append(str(x0 + x - (run + 1) // 2))
    run = 0
print(" ".join(out))
' "$X"
}

# expect_c_major_keys <png> <row>: exactly three lit white keys, evenly spaced as C, E and G are
# (two white keys apart each).
expect_c_major_keys() {
  local picture keys
  picture=$(basename "$1")
  keys=$(lit_keys "$1" "$2")
  set -- $keys
  [ $# -eq 3 ] || fail "expected three lit keys in $picture, found $#: $keys"
  local gap1=$(($2 - $1)) gap2=$(($3 - $2))
  [ $((gap1 - gap2)) -le 3 ] && [ $((gap2 - gap1)) -le 3 ] && [ "$gap1" -gt 0 ] \
    || fail "the lit keys in $picture are not spaced as C, E and G: $keys"
}
