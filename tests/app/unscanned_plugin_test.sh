#!/usr/bin/env bash
# A layout someone shared names a plug-in that no scan on this machine found: a copy of the test
# instrument in a folder of its own, the layout saved as the working layout. At each of two starts
# the window opens with the rest of the layout, a toast says which plug-in was not loaded and why,
# none of the plug-in's code runs (its module is never mapped), the layout file still names it,
# and the application quits cleanly. The window after each start goes to the output folder.
#   unscanned_plugin_test.sh <app folder> <source folder> <test instrument bundle> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1 source_dir=$2 fixture=$3
app_begin unscanned-plugin "$4" "$@"

bundle="$work/shared/TestSynth.vst3"
mkdir -p "$work/shared"
cp -r "$fixture" "$bundle"
layout="$XDG_CONFIG_HOME/Tonarium/layout.xml"
mkdir -p "$(dirname "$layout")"
plugin="<PLUGIN name=\"TestSynth\" format=\"VST3\" category=\"Instrument\" manufacturer=\"Tonarium Tests\" version=\"1.0.0\" file=\"$bundle\" uniqueId=\"54737930\" isInstrument=\"1\"/>"
sed "s#</TonariumLayout>#<Audio><ExternalInstrument>$plugin</ExternalInstrument></Audio></TonariumLayout>#" \
  "$source_dir/resources/layouts/WideLayout.xml" >"$layout"
grep -qF "file=\"$bundle\"" "$layout" || fail "the built-in layout has no end to add the plug-in before"

refusal="The plug-in \"TestSynth\" was not loaded: no scan found it ($bundle)"

for start in first second; do
  start_jack
  start_and_find_keys "$app_dir" # the layout's keyboard is there
  screenshot "$start-start"
  grep -qF "External instrument: $refusal" "$log" || fail "the $start start did not say which plug-in was refused and why"
  ! grep -qF "$bundle" "/proc/$app_pid/maps" || fail "the $start start mapped the refused plug-in's module"
  # The window keeps running: frames go on and it takes the quit.
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || fail "the application died after the $start start"
  quit_app
  cp "$log" "$out_dir/Tonarium-$start.log"
  rm -f "$log"
  kill "$jack_pid" && wait "$jack_pid" 2>/dev/null || true
  jack_pid=""
  grep -qF "file=\"$bundle\"" "$layout" || fail "the working layout lost its plug-in after the $start start"
done

echo "unscanned plug-in: ok (screenshots: $out_dir)"
