#!/usr/bin/env bash
# Edit mode over a canvas of many widgets, one of every kind beside the four of the first layout,
# with C E G held through the test input: the window answers within two seconds each time (on the
# optimised build). The layout menu opens and closes, a font picked in a widget's inspector
# applies, and DONE leaves edit mode. Keeps pictures of edit mode, the open menus and the canvas after edit mode.
#   edit_canvas_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin edit_canvas "$2" "$@"
family="DejaVu Sans" # installed, and none of the embedded faces

# answers_in_time <what> <command...>: the command holds within two seconds, the time the
# optimised build answers in; each step's time goes to answers.txt. The test command's build is
# unoptimised and its machine busy: there the animated analysers alone paint several times slower,
# so it gets three times as long (and an instrumented build that again), which still fails a
# window that stops answering, as a grid drawn over the whole canvas at every repaint made it.
answers_in_time() {
  local what=$1
  shift
  local started
  started=$(date +%s%N)
  wait_for 6 "$@" || fail "$what not within 6 s"
  printf '%s: %d ms\n' "$what" $((($(date +%s%N) - started) / 1000000)) >>"$out_dir/answers.txt"
}

rm -f "$out_dir/answers.txt"
use_ui_map
make_midi_pipe
start_jack

# The first start writes the working layout; one widget of every kind is added to it, all of them
# then placed side by side on the 12 x 8 grid, two cells by two.
start_until_painted "$app_dir"
quit_app
mv "$out_dir/Tonarium.log" "$out_dir/Tonarium-first-start.log"
rm "$log" # the next start's teardown is counted in a log of its own
kinds="pianoRoll padGrid beatBar metronome musicStaff circleOfFifths keyBadge chromaticStrip notePills chordName keyboard camera
  stereometer spectrum waveform spectrogram vuMeter oscilloscope loudness"
/usr/bin/python3 - "$XDG_CONFIG_HOME/Tonarium/layout.xml" $kinds <<'PY'
import sys, xml.etree.ElementTree as ET
path, kinds = sys.argv[1], sys.argv[2:]
tree = ET.parse(path)
widgets = tree.getroot().find(".//Widget/..")
for i, kind in enumerate(kinds):
    ET.SubElement(widgets, "Widget", type=kind, uid="every%d" % i)
for i, widget in enumerate(widgets.iter("Widget")):
    widget.attrib.update(gx=str(i % 6 * 2), gy=str(i // 6 * 2), gw="2", gh="2")
tree.write(path, xml_declaration=True, encoding="UTF-8")
PY

start_until_painted "$app_dir"
window_geometry_as_mapped
wait_for 10 sh -c '[ "$(grep -c "^widget\." "$0")" -ge 23 ]' "$ui_map" \
  || fail "not every widget came onto the canvas (map: $(grep '^widget\.' "$ui_map" | cut -f1 | tr '\n' ' '))"
send_midi '\x90\x3c\x64\x90\x40\x64\x90\x43\x64'
wait_for 5 grep -q "^held	.*60 64 67" "$ui_map" || fail "C E G were not taken as held"

click_on editButton
answers_in_time "edit mode" ui_text_is editButton DONE
sleep 1 # the widgets animate meanwhile
screenshot edit-mode

click_on layoutButton
answers_in_time "the layout menu" menu_open
screenshot layout-menu
xdotool key Escape
answers_in_time "the layout menu's closing" sh -c '! grep -q "^menuItem" "$0"' "$ui_map"

click_on widget.chordName
click_on widgetGear.chordName
answers_in_time "the inspector" ui_has inspectorFont
click_on inspectorFont
answers_in_time "the inspector's font menu" menu_open
screenshot font-menu
click_on menuItem "$family"
answers_in_time "the font pick" ui_text_is inspectorFont "$family"
answers_in_time "the font menu's closing" sh -c '! grep -q "^menuItem" "$0"' "$ui_map"

click_on editButton
answers_in_time "leaving edit mode" ui_text_is editButton EDIT
sleep 0.5
screenshot after-edit-mode
send_midi '\x80\x3c\x00\x80\x40\x00\x80\x43\x00'
quit_app
grep -q "font=\"$family\"" "$XDG_CONFIG_HOME/Tonarium/layout.xml" || fail "the font pick was not kept in the working layout"
echo "edit canvas: ok (screenshots: $out_dir)"
