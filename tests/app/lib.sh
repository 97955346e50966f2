# Shared steps of the scripts that run the built application for real: a virtual display, a fresh
# home, a clocked JACK dummy server, the developer MIDI input, screenshots and pixel checks.
# Source it, then call app_begin first:
#   . "$(dirname "$0")/lib.sh"
#   app_begin <name> <output folder> "$@"
# Every helper that can fail calls fail, which prints the application's log and exits 1.

# app_begin <name> <output folder> <the script's own arguments...>
# Re-runs the calling script under Xvfb when there is no display; then makes the output folder,
# a fresh HOME with its XDG folders (none of the caller's: its fonts and caches are not the
# test's), and sets the cleanup that stops what app_* started.
app_begin() {
  test_name=$1
  out_dir=$2
  shift 2
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' bash "$0" "$@"
  fi
  mkdir -p "$out_dir"
  center_pointer
  work=$(mktemp -d "/tmp/tonarium-$test_name-XXXXXX")
  home_folders "$work/home"
  mkdir -p "$HOME"
  jack_pid="" app_pid="" pulse_pid="" jack_lock_pid=""
  trap app_cleanup EXIT
}

# center_pointer: the pointer where a fresh display has it, in the middle of the screen. The
# display outlives each start of the application (it never resets), and a test or start before may
# have left the pointer over a key or a control, which a new window would then show hovered.
center_pointer() {
  local screen
  screen=$(xdotool getdisplaygeometry 2>/dev/null) && xdotool mousemove $((${screen% *} / 2)) $((${screen#* } / 2)) 2>/dev/null || true
}

# use_home <name>: a home of its own inside the work folder for the next start (HOME, the XDG
# folders and the log point into it), its configuration folder made.
use_home() {
  home_folders "$work/$1"
  mkdir -p "$XDG_CONFIG_HOME/Tonarium"
}

# home_folders <folder>: HOME, every XDG folder of a home and the log point into the folder.
home_folders() {
  export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_STATE_HOME="$1/.local/state" \
    XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache"
  log="$XDG_STATE_HOME/Tonarium/Tonarium.log"
}

app_cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  [ -n "${pulse_pid:-}" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null || true
  [ -n "${jack_lock_pid:-}" ] && kill "$jack_lock_pid" 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
}

# fail <message>: to standard error, so that no redirection of the caller hides it. While the
# application still runs, the screen and every thread's stack are kept beside the screenshots
# (at-failure.png, at-failure-threads.txt), so a hang or a lost click shows where it stood.
fail() {
  {
    echo "$test_name: FAILED: $*"
    [ -f "${log:-}" ] && { echo "--- log:"; cat "$log"; }
  } >&2
  if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null; then
    import -window root "$out_dir/at-failure.png" 2>/dev/null || true
    command -v gdb >/dev/null \
      && timeout 120 gdb -p "$app_pid" -batch -ex "thread apply all bt" >"$out_dir/at-failure-threads.txt" 2>&1 || true
  fi
  exit 1
}

# wait_for <seconds> <command...>: polls the command every 0.1 s until it succeeds. An
# instrumented build (TONARIUM_TEST_SLOWDOWN, see quit_app) gets that many times longer: only a
# wait that fails lasts longer for it.
wait_for() {
  local seconds=$(($1 * ${TONARIUM_TEST_SLOWDOWN:-1})); shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# start_jack [period] [rate]: starts a JACK dummy server of its own, clocked at 48 kHz with
# 256-sample periods unless given others, in real time when jack_realtime is set. JACK keeps
# at most eight server names in its registry and reclaims a dead server's entry only when a server
# of the same name starts: the name stays the same from run to run of a test in one build (a
# process id in it would leave a new stale entry after every killed run, until none could start).
start_jack() {
  take_jack_lock
  export JACK_DEFAULT_SERVER="tonarium-$test_name-$(printf %s "$out_dir" | cksum | cut -d' ' -f1)" JACK_NO_AUDIO_RESERVATION=1
  local realtime=--no-realtime
  [ -n "${jack_realtime:-}" ] && realtime="--realtime -P 70"
  local attempt
  for attempt in 1 2; do
    jackd $realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "${2:-48000}" -p "${1:-256}" >>"$out_dir/jackd.txt" 2>&1 &
    jack_pid=$!
    wait_for 10 jack_lsp >/dev/null 2>&1 && return 0
    kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
    jack_pid=""
    grep -q "Too many servers already active" "$out_dir/jackd.txt" || break
    reclaim_jack_names
  done
  fail "the JACK dummy server did not start"
}

# take_jack_lock: the machine's one turn at a test JACK server, which the test programs' private
# servers take too (tests/support/PrivateJackServer.h), held until the script ends however it
# ends. libjack names a client's notification socket after the client alone: the application's
# "Tonarium" (or jack_lsp's "lsp") joining two servers at once, from two suites on one machine,
# takes the other's socket. The lock is held by a process of its own that watches this script, so
# that nothing the script starts inherits it and outlives it.
take_jack_lock() {
  [ -n "${jack_lock_pid:-}" ] && return
  local taken="$work/jack-lock-taken" script=$$ waited=0
  (
    exec 9>>/tmp/tonarium-private-jack-server.lock
    flock 9 || exit 1
    : >"$taken"
    while kill -0 "$script" 2>/dev/null; do sleep 0.5; done
  ) </dev/null >/dev/null 2>&1 &
  jack_lock_pid=$!
  until [ -e "$taken" ]; do
    kill -0 "$jack_lock_pid" 2>/dev/null || fail "the lock for test JACK servers could not be taken"
    waited=$((waited + 1))
    [ "$waited" -eq 50 ] && echo "$test_name: waiting for another test's JACK server to stop (the machine runs one at a time)" >&2
    sleep 0.1
  done
}

# reclaim_jack_names: every place in JACK's registry that a server which no longer runs still
# holds (one killed outright, or whose client died as it shut down, in another clone's tests) is
# freed by starting and stopping a server of that name.
reclaim_jack_names() {
  local name pid
  for name in $(/usr/bin/python3 - <<'EOF'
import os, struct
try:
    registry = open('/dev/shm/jack-shm-registry', 'rb').read()
except OSError:
    raise SystemExit
for place in range(8):  # each: the server's process id, then "jack-<uid>:<name>:"
    at = 0x18 + place * 264
    if len(registry) < at + 260:
        break
    server = struct.unpack('<i', registry[at:at + 4])[0]
    key = registry[at + 4:at + 260].split(b'\0')[0].decode(errors='replace')
    if server > 0 and not os.path.exists('/proc/%d' % server) and key.count(':') >= 2:
        print(key.split(':', 1)[1].rstrip(':'))
EOF
  ); do
    jackd --no-realtime -n "$name" -d dummy >/dev/null 2>&1 &
    pid=$!
    JACK_DEFAULT_SERVER="$name" wait_for 5 jack_lsp >/dev/null 2>&1 || true
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
}

# start_pulseaudio: a PulseAudio daemon of its own, as a desktop runs one, with a null output
# (48 kHz stereo) as its default sink; everything started after this, ALSA's "default" (which the
# system's configuration routes to PulseAudio) included, reaches it through PULSE_SERVER.
start_pulseaudio() {
  local run="$work/pulse"
  mkdir -p "$run/state"
  export PULSE_SERVER="unix:$run/native"
  env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent XDG_RUNTIME_DIR="$run" PULSE_RUNTIME_PATH="$run" \
    PULSE_STATE_PATH="$run/state" pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 \
    --log-target=file:"$out_dir/pulseaudio.txt" -L "module-native-protocol-unix socket=$run/native auth-anonymous=1" \
    -L "module-null-sink sink_name=tonarium_test rate=48000 channels=2" &
  pulse_pid=$!
  wait_for 10 sh -c 'pactl info 2>/dev/null | grep -q "Default Sink: tonarium_test"' || fail "the PulseAudio daemon did not start"
}

# kill_jack: the JACK server of start_jack killed outright, and the application's log saying it
# went away.
kill_jack() {
  kill -9 "$jack_pid"
  wait "$jack_pid" 2>/dev/null || true
  jack_pid=""
  wait_for 10 grep -q "Audio: the JACK server went away" "$log" || fail "the log does not say the server went away"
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
# audio device, its window and the installed fonts. Without a device the processor is prepared
# for the blocks that carry MIDI in its place: set prepared_block=480 for such a start.
start_app() {
  center_pointer
  "$1/Tonarium" >"$out_dir/stdout.txt" 2>&1 &
  app_pid=$!
  wait_for 30 grep -q -- "--- Tonarium starting (format: Standalone) ---" "$log" 2>/dev/null \
    || fail "no start banner in the log"
  wait_for 30 grep -q "audio: prepared at 48000 Hz, ${prepared_block:-256} samples" "$log" || fail "the audio device was not prepared"
  wait_for 30 xdotool search --name '^Tonarium$' >/dev/null || fail "no window named Tonarium"
  wait_for_installed_fonts
}

# wait_for_installed_fonts: the installed fonts, which the application reads after its first frame
# may have painted, are in; from here a picture shows the families and symbols they bring.
wait_for_installed_fonts() {
  wait_for 30 grep -q "fonts: read" "$log" || fail "the installed fonts were never read"
}

# window_geometry: sets X, Y, WIDTH, HEIGHT and WINDOW (the id) to the largest window named
# Tonarium (the main one; a shutdown or plug-in window may share the name).
window_geometry() {
  measure_window || fail "no window named Tonarium"
}

# measure_window: window_geometry without failing; false while no window is named Tonarium.
measure_window() {
  local best=0 id wid=0 wx=0 wy=0 ww=0 wh=0
  for id in $(xdotool search --name '^Tonarium$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
      best=$((WIDTH * HEIGHT)); wid=$id; wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT
    fi
  done
  [ "$best" -gt 0 ] || return 1
  WINDOW=$wid X=$wx Y=$wy WIDTH=$ww HEIGHT=$wh
}

# window_geometry_as_mapped: window_geometry once the display gives the window the size the control
# map (use_ui_map) says it has: measured as it is first shown, the window may not have it yet, and
# a point found from it would miss the window.
window_geometry_as_mapped() {
  wait_for 10 window_as_mapped \
    || fail "the window never took the size its control map gives (map: $(ui_box window 2>/dev/null); window: ${WIDTH:-?}x${HEIGHT:-?})"
}

window_as_mapped() {
  local box
  box=$(ui_box window 2>/dev/null) && [ -n "$box" ] || return 1
  measure_window || return 1
  set -- $box
  [ "$WIDTH" = "$3" ] && [ "$HEIGHT" = "$4" ]
}

# click <x> <y>: a left click at a screen position.
click() { xdotool mousemove "$1" "$2" click 1; }

# screenshot <name>: the whole screen as <output folder>/<name>.png.
screenshot() {
  import -window root "$out_dir/$1.png" || fail "no screenshot $1"
}

# expect_reference <name>: <output folder>/<name>.png is pixel for pixel the reference picture
# kept in tests/app/fixtures/screens/<test name>/, so a change that should leave the window as it
# was cannot move a pixel unnoticed. On a difference the differing pixels are marked in
# <name>-difference.png. A second argument (a percentage) lets each channel differ by that much, for
# a picture whose shading varies between two runs of the same build. TONARIUM_WRITE_SCREENS=1
# replaces the reference instead: do that only for a change meant to be seen, and name it.
expect_reference() {
  local picture="$out_dir/$1.png"
  local fuzz="${2:-0}"
  local reference
  reference="$(dirname "${BASH_SOURCE[0]}")/fixtures/screens/$test_name/$1.png"
  if [ "${TONARIUM_WRITE_SCREENS:-}" = 1 ]; then
    mkdir -p "$(dirname "$reference")"
    cp "$picture" "$reference"
    return
  fi
  [ -f "$reference" ] || fail "no reference picture $reference (TONARIUM_WRITE_SCREENS=1 makes it)"
  local pixels
  pixels=$(compare -metric AE -fuzz "$fuzz" "$reference" "$picture" "$out_dir/$1-difference.png" 2>&1 || true)
  [ "$pixels" = 0 ] || fail "$1.png differs from its reference in $pixels pixels (see $1-difference.png)"
  rm -f "$out_dir/$1-difference.png"
}

# quit_app [signal]: asks the application to quit as the desktop would (SIGINT, or the logout's
# SIGTERM when given TERM) and checks that it exits with status 0 within 10 s, having torn its
# window down exactly once. An instrumented build runs several times slower: tools/sanitize.sh
# sets TONARIUM_TEST_SLOWDOWN, which scales the time allowed.
quit_app() {
  kill "-${1:-INT}" "$app_pid"
  expect_clean_exit
}

# expect_clean_exit: the checks of quit_app, for a quit the script has already asked for.
expect_clean_exit() {
  local seconds=$((10 * ${TONARIUM_TEST_SLOWDOWN:-1}))
  for _ in $(seq $((seconds * 10))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within $seconds s (a blocked message thread?)"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  center_pointer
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

# start_until_painted <app folder>: the application started (with the test MIDI input enabled
# when make_midi_pipe made one) and its first frame painted.
start_until_painted() {
  start_app "$1"
  if [ -n "${TONARIUM_TEST_MIDI_PIPE:-}" ]; then
    wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"
  fi
  # A slow start (an instrumented build, a loaded machine) may map the window well before it paints.
  wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"
}

# start_and_find_keys <app folder>: the application started (with the test MIDI input enabled
# when make_midi_pipe made one) and a picture of its first frames, "start.png"; sets the window's
# geometry (window_geometry), key_x (45% of its width) and key_row (white_key_row through key_x
# in that picture).
start_and_find_keys() {
  start_until_painted "$1"
  sleep 1   # let the window paint once more before the picture
  screenshot start
  window_geometry
  key_x=$((X + WIDTH * 45 / 100))
  key_row=$(white_key_row "$out_dir/start.png" "$key_x") || true
  [ -n "$key_row" ] || fail "no white key found in the window"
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

# use_ui_map: asks the application (started after this) to write where its controls are.
use_ui_map() {
  ui_map="$work/ui-map.txt"
  export TONARIUM_TEST_UI_MAP="$ui_map"
}

# ui_find <name> [text]: sets ui_x and ui_y to the screen centre of a control of the map by name
# (and, when given, its text), waiting up to 5 s for it to show. Menu items are named "menuItem".
ui_find() {
  local found=""
  for _ in $(seq 50); do
    # Before the window wrote its first map there is no file: that is a wait, not a failure.
    found=$(awk -F '\t' -v n="$1" -v t="${2-}" '$1 == n && (t == "" || $6 == t) { print int($2 + $4 / 2), int($3 + $5 / 2); exit }' "$ui_map" 2>/dev/null || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || fail "no control '$1'${2:+ reading '$2'} on the screen (map: $(tr '\t\n' ' ;' <"$ui_map" 2>/dev/null))"
  read -r ui_x ui_y <<<"$found"
}

# click_on <name> [text]: clicks the middle of a control of the map. A pop-up menu ignores a
# release in its first 250 ms and acts on the item it has seen the pointer over, so a menu item
# is hovered first and clicked a moment later.
click_on() {
  ui_find "$@"
  if [ "$1" = menuItem ]; then
    xdotool mousemove "$ui_x" "$ui_y" sleep 0.2 mousemove "$((ui_x + 1))" "$ui_y" sleep 0.3 click 1
  else
    click "$ui_x" "$ui_y"
  fi
}

# ui_text_is <name> <text>: whether a control or fact of the map reads exactly that text.
ui_text_is() { [ "$(awk -F '\t' -v n="$1" '$1 == n { print $6; exit }' "$ui_map" 2>/dev/null)" = "$2" ]; }

# ui_box <name>: "x y width height" of a control of the map.
ui_box() { awk -F '\t' -v n="$1" '$1 == n { print $2, $3, $4, $5; exit }' "$ui_map"; }

# ui_has <name>: whether the map holds a control of that name.
ui_has() { [ -n "$(ui_box "$1" 2>/dev/null)" ]; }

# menu_open: whether a pop-up menu shows (its items are in the map).
menu_open() { grep -q '^menuItem' "$ui_map" 2>/dev/null; }

# open_options_at <search>: a click on the gear opens the options, and a search typed there and
# Return show the page it finds (show_options_page). Sets options_window to the options window's id.
open_options_at() {
  click_on settingsButton
  wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the options did not open"
  options_window=$(xdotool search --onlyvisible --name '^Options$' | head -1)
  sleep 0.5
  show_options_page "$1"
}

# show_options_page <search>: a click in the options' search field (a window manager may not have
# handed the new window the keyboard yet), the search typed over what it held, and Return shows
# the page it finds. The pointer is left over the page and done_y is where the panel's footer
# starts, for scroll_options_to.
show_options_page() {
  click_on optionsSearch
  xdotool key ctrl+a
  xdotool type --delay 50 "$1"
  sleep 0.3
  xdotool key Return
  wait_for 10 ui_has optionsDone || fail "the options' footer is not in the map"
  read -r _ done_y _ _ <<<"$(ui_box optionsDone)"
  ui_find optionsSearch
  xdotool mousemove $((ui_x + 400)) $((ui_y + 200))
}

# scroll_options_to <name>: turns the wheel over the options' page (the pointer is there) until
# the control stands above the panel's footer (done_y, where Done starts). Each turn is followed
# until the map shows the control moved: the map is written ten times a second by the message
# thread, which may take the turn long after it was sent (an instrumented build, a loaded machine),
# and a place read before that is the one the control leaves. A turn at the page's end moves
# nothing, and the wait for it ends after 2 s (scaled as wait_for scales).
scroll_options_to() {
  local _ before
  for _ in $(seq 20); do
    ui_find "$1"
    [ "$ui_y" -lt $((done_y - 40)) ] && { ui_settles "$1"; return; }
    before=$ui_y
    xdotool click 5
    wait_for 2 ui_moved_from "$1" "$before" || true
  done
  fail "the wheel did not bring $1 into view"
}

# ui_settles <name>: waits until the map has put the control at one place for 0.3 s, so a wheel
# turn the window takes late cannot move it from under a click.
ui_settles() {
  local _ was
  for _ in $(seq $((10 * ${TONARIUM_TEST_SLOWDOWN:-1}))); do
    ui_find "$1"
    was="$ui_x $ui_y"
    sleep 0.3
    ui_find "$1"
    [ "$ui_x $ui_y" = "$was" ] && return
  done
}

# ui_moved_from <name> <y>: whether the map puts the control's centre anywhere but at that y.
ui_moved_from() {
  ui_find "$1"
  [ "$ui_y" != "$2" ]
}

# switch_transparency <ON or OFF>: a click on the options' "Transparent background" switch (in
# view: scroll_options_to), and the log tells that the background turned so once more.
switch_transparency() {
  local count
  count=$(grep -c "Transparent background $1" "$log" || true)
  click_on optionsTransparent
  local clicked="$ui_x $ui_y"
  wait_for 10 sh -c '[ "$(grep -c "Transparent background $1" "$0")" -gt "$2" ]' "$log" "$1" "$count" \
    || fail "the switch did not turn the background $1 (clicked at $clicked; the map has the switch at $(ui_box optionsTransparent) now)"
}

# open_record_menu: clicks the ▾ zone at the right end of the record button.
open_record_menu() {
  local box
  box=$(ui_box recordControl)
  [ -n "$box" ] || fail "no record button on the screen"
  read -r rx ry rw rh <<<"$box"
  click $((rx + rw - 10)) $((ry + rh / 2))
  wait_for 5 menu_open || fail "the record menu did not open"
}

# video_chords_begin <name> <app folder> <drop tool> <period> <output folder>: app_begin for a script
# whose own arguments are those four, a video take of dropped chords on a JACK server of that
# period; sets app_dir, drop_tool, period and here (the script's folder).
video_chords_begin() {
  local name=$1
  shift
  app_dir=$1 drop_tool=$2 period=$3 here=$(dirname "$0")
  app_begin "$name" "$4" "$@"
}

# start_for_video_takes <app folder> [period]: a JACK server of that period (256 when not given)
# and the application on it, its control map written and "Video + audio (.mp4)" chosen in its
# record menu (choose_video_takes).
start_for_video_takes() {
  use_ui_map
  start_jack "${2:-256}"
  prepared_block=${2:-256} start_app "$1"
  wait_for 10 test -s "$ui_map" || fail "no control map" # written with the first frame
  window_geometry_as_mapped
  choose_video_takes
}

# drop_chords <drop tool> <count>: a MIDI file of that many chords dropped on the window and
# loaded: 96 ticks each (0.5 s at 120 beats a minute), each held until the next, four that light
# different keys in turn, C major first.
drop_chords() {
  local file="$work/chords.mid"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/chords-midi.py" "$file" --velocity 100 --ticks 96 \
    --count "$2" 60,64,67 65,69,72 55,59,62 57,60,64
  "$1" "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" "$file" >"$out_dir/drop.txt" 2>&1 \
    || fail "the MIDI file could not be dropped: $(cat "$out_dir/drop.txt")"
  wait_for 10 xdotool search --name '^Tonarium .*chords\.mid$' >/dev/null || fail "the dropped MIDI file did not load"
}

# take_while_playing <seconds>: Ctrl+R starts a video take, and that many seconds later Space plays
# the loaded file, whose first chord is then seen held.
take_while_playing() {
  xdotool windowfocus --sync "$WINDOW" key ctrl+r
  wait_for 10 grep -q "Video: take started" "$log" || fail "Ctrl+R did not start a video take"
  sleep "$1"
  xdotool windowfocus --sync "$WINDOW" key space
  wait_for 5 grep -q "^held	.*60 64 67" "$ui_map" || fail "Space did not play the file"
}

# stop_video_take <extension>: Ctrl+R ends the running video take; waits for its closing stats
# line and for ffprobe to accept its movie, which sets movie (Tonarium_*.<extension>).
stop_video_take() {
  xdotool windowfocus --sync "$WINDOW" key ctrl+r
  wait_for 60 grep -q "Video take stats: " "$log" || fail "the video take did not finish"
  movie=$(find "$HOME/Videos/Tonarium" -name "Tonarium_*.$1" | head -1)
  [ -n "$movie" ] || fail "no movie in $HOME/Videos/Tonarium"
  # The stats line comes before the encoders are flushed and the file closed.
  wait_for 30 ffprobe -v error "$movie" || fail "ffprobe does not accept $movie"
}

# choose_video_takes: the record menu's "Video + audio (.mp4)", kept in the preferences.
choose_video_takes() {
  open_record_menu
  sleep 0.5
  screenshot menu-record-video
  click_on menuItem "Video + audio (.mp4)"
  wait_for 5 grep -q 'recordFormat="1"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
    || fail "the record menu did not switch the format to video"
}

# toast_marks <png>: "amber green", how many pixels of the toast's amber warning mark (0xF5A524)
# and of its green tick (0x3DDC8A) the band of the main window where toasts show holds in the
# picture: below the title and top bars (whose device light is green too), down to 200 px.
toast_marks() {
  convert "$1" -crop "${WIDTH}x122+$X+$((Y + 78))" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
pixels = [tuple(map(int, m.groups())) for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())]
near = lambda p, c: all(abs(a - b) < 24 for a, b in zip(p, c))
print(sum(near(p, (0xF5, 0xA5, 0x24)) for p in pixels), sum(near(p, (0x3D, 0xDC, 0x8A)) for p in pixels))'
}

# toast_shot <name> [seconds]: takes pictures of the window as <name>.png until the toast band shows
# a mark, amber or green, as a loaded machine paints a toast a while after what raised it; prints
# "amber green" of the last picture (toast_marks), "0 0" when none came in the time.
toast_shot() {
  local marks="0 0" amber green
  local until=$((SECONDS + ${2:-10} * ${TONARIUM_TEST_SLOWDOWN:-1}))
  while :; do
    screenshot "$1"
    marks=$(toast_marks "$out_dir/$1.png")
    read -r amber green <<<"$marks"
    [ "$amber" -ge 20 ] || [ "$green" -ge 20 ] || [ "$SECONDS" -ge "$until" ] && break
    sleep 0.25
  done
  echo "$marks"
}

# midi_light_pixels <png>: how many pixels of the lit MIDI light's green (0x3DDC8A at full
# strength) the status bar, the bottom 48 px of the main window, holds. The unlit light is the
# same green at 40%, far darker.
midi_light_pixels() {
  convert "$1" -crop "${WIDTH}x48+$X+$((Y + HEIGHT - 48))" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
pixels = [tuple(map(int, m.groups())) for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())]
print(sum(1 for r, g, b in pixels if g > 180 and r < 110 and 100 < b < 175))
'
}

# expect_midi_light_follows_notes <name>: while notes keep coming (one every 50 ms) the status
# bar's MIDI light is lit in <name>-lit.png (one of up to five pictures, as a loaded machine may
# pause the window longer than the light's 0.15 s); 0.8 s after the last it is not, in
# <name>-unlit.png.
expect_midi_light_follows_notes() {
  ( for _ in $(seq 60); do send_midi '\x90\x48\x50'; sleep 0.025; send_midi '\x80\x48\x00'; sleep 0.025; done ) &
  local feeder=$! lit=0 unlit
  sleep 0.5
  for _ in 1 2 3 4 5; do
    screenshot "$1-lit"
    lit=$(midi_light_pixels "$out_dir/$1-lit.png")
    [ "$lit" -ge 12 ] && break
    sleep 0.2
  done
  wait "$feeder"
  sleep 0.8
  screenshot "$1-unlit"
  unlit=$(midi_light_pixels "$out_dir/$1-unlit.png")
  [ "$lit" -ge 12 ] || fail "the MIDI light is not lit while notes come in ($lit bright pixels)"
  [ "$unlit" -eq 0 ] || fail "the MIDI light stays lit after the notes ($unlit bright pixels)"
}

# start_openbox [frame]: a window manager that honours EWMH full screen, with F11 as its own
# full-screen key, on the display from now on; stopped by the cleanup. Waits until it has taken
# the display. With "bare", its frames have no title bar and no border: a window framed stays
# where it stood, and the manager owes it no ConfigureNotify.
start_openbox() {
  local bare=""
  [ "${1:-}" = bare ] && bare='<theme><keepBorder>no</keepBorder></theme>
  <applications><application class="*"><decor>no</decor></application></applications>'
  cat >"$work/openbox-rc.xml" <<XML
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="F11"><action name="ToggleFullscreen"/></keybind></keyboard>
  $bare
</openbox_config>
XML
  trap 'kill "$wm_pid" 2>/dev/null || true; app_cleanup' EXIT
  # A display busy with a whole parallel run may refuse a connection now and then, and openbox
  # then gives up at once ("Failed to open the display"): it is started again, twice at most.
  local attempt
  : >"$out_dir/openbox.txt"
  for attempt in 1 2 3; do
    openbox --sm-disable --config-file "$work/openbox-rc.xml" >>"$out_dir/openbox.txt" 2>&1 &
    wm_pid=$!
    wait_for 10 openbox_runs_the_display && return 0
    kill -0 "$wm_pid" 2>/dev/null && break
    echo "openbox ended at start (attempt $attempt)" >>"$out_dir/openbox.txt"
  done
  fail "openbox did not take the display: $(tail -n 3 "$out_dir/openbox.txt")"
}

# openbox_runs_the_display: openbox, started by start_openbox, still runs and has taken the
# display.
openbox_runs_the_display() {
  kill -0 "$wm_pid" 2>/dev/null || return 1
  window_manager_runs
}

# window_manager_runs: a window manager runs on the display. One that ended leaves its check
# property on the root, naming a window that has gone: only a check window naming itself counts.
window_manager_runs() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] || return 1
  xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $check\$"
}

# stop_openbox: the window manager leaves the display (the windows stay, unmanaged).
stop_openbox() {
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  wm_pid=""
}

# stacking_order: the ids of the display's top-level windows from bottom to top, in decimal, one a
# line: the window manager's client list where one runs (its frames hold the clients), else the
# root window's children.
stacking_order() {
  if window_manager_runs; then
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | while read -r id; do
      [ -n "$id" ] && printf '%d\n' "$id"
    done
  else
    xwininfo -root -children | awk '/^ +0x[0-9a-f]+ / { print $1 }' | tac | while read -r id; do printf '%d\n' "$id"; done
  fi
}

# viewable <id>: whether the window is mapped and shows.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# settled_area <id>: window_area once it has read the same for a second: a window just shown
# may still be taking its final size (a window manager's frame, a layout that grows it). Gives
# the last reading after 10 s (scaled as wait_for scales).
settled_area() {
  local last now same=0
  last=$(window_area "$1")
  for _ in $(seq $((10 * ${TONARIUM_TEST_SLOWDOWN:-1} * 10))); do
    sleep 0.1
    now=$(window_area "$1")
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 10 ] && break
    else
      same=0 last=$now
    fi
  done
  echo "$last"
}

# window_area <id>: "x y width height" of the window on the screen. From xwininfo, which counts a
# window manager's frame once (xdotool adds the window's place within its frame twice).
window_area() {
  xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x + 0, y + 0, w + 0, h + 0 }'
}
