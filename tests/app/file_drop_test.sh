#!/usr/bin/env bash
# Drags files onto the running Tonarium as a file manager would (an X11 drag-and-drop source of
# our own): a text file shows no hint and loads nothing; a MIDI file shows the drop hint while it
# hovers and loads when dropped (window title, remembered folder); a second one dropped while the
# first one's toast shows loads too; a damaged ".mid" file afterwards leaves the loaded one in
# place. Space right after a drop plays the file: the window keeps the keyboard through the drag.
# Keeps pictures of the hovers and of each drop.
#   file_drop_test.sh <app folder> <drop tool> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
app_begin file_drop "$3" "$@"
app_dir=$1
drop_tool=$2

# A type-0 MIDI file of one bar: C major held, then G major, at 120 beats per minute.
files="$work/files"
mkdir -p "$files"
/usr/bin/python3 "$(dirname "$0")/../../tools/lib/chords-midi.py" "$files/two chords.mid" --velocity 100 --ticks 192 --count 2 \
  60,64,67 55,59,62
echo "not music" >"$files/notes.txt"
head -c 40 "$files/two chords.mid" >"$files/cut short.mid"

use_ui_map
start_jack
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "no first frame"
sleep 1
window_geometry
drop_x=$((X + WIDTH / 2))
drop_y=$((Y + HEIGHT / 2))

# The hint is drawn while a MIDI file hovers only: the accent-tinted frame inset 6 px from the
# content's left edge, halfway down.
accent_pixels() {
  convert "$1" -crop "6x40+$((X + 5))+$((Y + HEIGHT / 2 - 20))" -depth 8 txt:- | /usr/bin/python3 -c '
import re, sys
print(sum(1 for m in re.finditer(r"srgba?\((\d+),(\d+),(\d+)", sys.stdin.read())
          if int(m.group(1)) > 180 and int(m.group(2)) < 140 and int(m.group(3)) < 140))'
}

# A file the window does not take: the drag itself goes through, but no hint shows and
# nothing loads.
"$drop_tool" --hold-ms 2000 --leave "$drop_x" "$drop_y" "$files/notes.txt" >"$out_dir/drop-text.txt" 2>&1 &
drop_pid=$!
wait_for 10 grep -q "accepts" "$out_dir/drop-text.txt" || fail "the drag of a text file went wrong: $(cat "$out_dir/drop-text.txt")"
sleep 0.8
screenshot hover-text
wait "$drop_pid" || true
[ "$(accent_pixels "$out_dir/hover-text.png")" -eq 0 ] || fail "a text file shows the drop hint"
sleep 0.5
xdotool search --name '^Tonarium$' >/dev/null || fail "a text file changed the window title"

# The MIDI file, held over the window for a picture of the hint, then dropped.
"$drop_tool" --hold-ms 2500 "$drop_x" "$drop_y" "$files/two chords.mid" >"$out_dir/drop-midi.txt" 2>&1 &
drop_pid=$!
wait_for 10 grep -q "accepts" "$out_dir/drop-midi.txt" || fail "the MIDI file was not accepted: $(cat "$out_dir/drop-midi.txt")"
sleep 0.8
screenshot hover
drop_status=0
wait "$drop_pid" || drop_status=$?
[ "$drop_status" -eq 0 ] || fail "the drop did not finish: $(cat "$out_dir/drop-midi.txt")"

# The title as a pattern: "Tonarium", a dash, the file's name.
name_title() { echo "Tonarium .*$(echo "$1" | sed 's/\./\\./g')"; }
wait_for 10 xdotool search --name "^$(name_title "two chords.mid")\$" >/dev/null \
  || fail "the window title does not name the dropped file"
# Both X names hold the whole title in UTF-8, em dash included, whatever the locale.
names=$(xprop -id "$WINDOW" WM_NAME _NET_WM_NAME)
[ "$names" = "$(printf 'WM_NAME(UTF8_STRING) = "Tonarium \342\200\224 two chords.mid"\n_NET_WM_NAME(UTF8_STRING) = "Tonarium \342\200\224 two chords.mid"')" ] \
  || fail "the window's X names are not the whole title: $names"
wait_for 10 grep -q 'midiBrowsePath="[^"]*two chords.mid"' "$XDG_CONFIG_HOME/Tonarium/prefs.xml" \
  || fail "the dropped file's place was not remembered"
[ "$(accent_pixels "$out_dir/hover.png")" -ge 30 ] || fail "no drop hint in the hover picture"

# A second file at once, while the toast of the first one is still up: the toast's own window lies
# over the canvas, and hands the files on to the main window.
cp "$files/two chords.mid" "$files/second.mid"
"$drop_tool" "$drop_x" "$drop_y" "$files/second.mid" >"$out_dir/drop-second.txt" 2>&1 \
  || fail "the second drop did not finish: $(cat "$out_dir/drop-second.txt")"
wait_for 5 xdotool search --name "^$(name_title second.mid)\$" >/dev/null \
  || fail "a file dropped while the toast shows was lost"
screenshot toast
sleep 3.5
screenshot dropped
[ "$(accent_pixels "$out_dir/dropped.png")" -eq 0 ] || fail "the drop hint stayed after the drop"

# No click since the drop: the key goes to the window as the display has it, and plays the file.
xdotool windowfocus --sync "$WINDOW" key space
wait_for 5 grep -q "^held	.*60 64 67" "$ui_map" || fail "Space after the drop did not play the file (held: $(grep '^held' "$ui_map"))"

# A damaged MIDI file: taken by the window, but the loaded file stays and the window lives on.
"$drop_tool" "$drop_x" "$drop_y" "$files/cut short.mid" >"$out_dir/drop-damaged.txt" 2>&1 \
  || fail "the damaged file's drop did not finish: $(cat "$out_dir/drop-damaged.txt")"
sleep 0.5
screenshot damaged
kill -0 "$app_pid" 2>/dev/null || fail "the application died on a damaged MIDI file"
xdotool search --name "^$(name_title second.mid)\$" >/dev/null || fail "a damaged file replaced the loaded one"

quit_app
