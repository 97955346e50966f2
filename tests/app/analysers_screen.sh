#!/usr/bin/env bash
# Runs Tonarium with a layout of every analyser (oscilloscopes, spectrum, waveform, spectrogram, VU,
# loudness, stereometer) under a virtual display and the JACK dummy server, plays a chord on the
# built-in instrument through the developer MIDI input, and checks that the analysers moved with the
# sound: their screenshot while the chord rings differs from the silent one in the widgets' area.
# Then keeps the Meter layout's spectrum while a chord sounds (meter-spectrum.png). The screenshots
# stay in the output folder.
#   analysers_screen.sh <app folder> <source folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
src_dir=$2
app_begin analysers_screen "$3" "$@"

use_home analysers
cat >"$XDG_CONFIG_HOME/Tonarium/layout.xml" <<'XML'
<?xml version='1.0' encoding='UTF-8'?>
<TonariumLayout schemaVersion="1" cols="20" rows="20" width="1290" height="842" themeMode="0" vizColorMap="-1">
  <Widget type="oscilloscope" gx="0.0" gy="0.0" gw="7.0" gh="5.0" timeMs="20.0" trigger="1" colorMode="0"/>
  <Widget type="oscilloscope" gx="7.0" gy="0.0" gw="6.0" gh="5.0" timeMs="10.0" trigger="1" colorMode="1"/>
  <Widget type="spectrum" gx="13.0" gy="0.0" gw="7.0" gh="5.0" spectrumShape="2"/>
  <Widget type="waveform" gx="0.0" gy="5.0" gw="20.0" gh="3.0" speed="2.0" colorMode="1" wfSource1="1" wfSource2="2"/>
  <Widget type="spectrogram" gx="0.0" gy="8.0" gw="10.0" gh="8.0" reassign="1"/>
  <Widget type="vuMeter" gx="10.0" gy="8.0" gw="3.0" gh="8.0" channel="0" fast="1" colorMap="1"/>
  <Widget type="loudness" gx="13.0" gy="8.0" gw="3.0" gh="8.0" mode="0"/>
  <Widget type="stereometer" gx="16.0" gy="8.0" gw="4.0" gh="8.0" mode="3" style="0" dotMode="1"/>
  <Widget type="keyboard" gx="0.0" gy="16.0" gw="20.0" gh="4.0" kbLow="36" kbHigh="84"/>
</TonariumLayout>
XML

make_midi_pipe
start_jack
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "no frame painted"
# Bytes written before the input is enabled are dropped.
wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"
sleep 2
window_geometry
crop="$((WIDTH))x$((HEIGHT * 3 / 4))+$X+$Y" # the analysers, above the keyboard
import -window root -crop "$crop" +repage "$out_dir/silent.png"

# A C major chord with both hands, forte, held while the waveforms scroll. A flat trace and empty
# lanes against traces and filled envelopes: thousands of pixels. Still pictures differ in no
# pixel; the instrument leaves headroom at its default volume, so its traces are smaller than a
# clipping output's were. The waveforms take a few seconds to fill; a slow build, longer.
send_midi '\x90\x24\x7f\x2b\x7f\x30\x7f\x34\x7f\x37\x7f\x3c\x7f\x40\x7f\x43\x7f\x48\x7f\x4c\x7f'
sleep 3
analysers_moved() {
  import -window root -crop "$crop" +repage "$out_dir/playing.png"
  changed=$(compare -metric AE -fuzz 10% "$out_dir/silent.png" "$out_dir/playing.png" /dev/null 2>&1 || true)
  [ "${changed%%.*}" -gt 10000 ] 2>/dev/null
}
for _ in $(seq $((5 * ${TONARIUM_TEST_SLOWDOWN:-1}))); do
  analysers_moved && break
  sleep 0.5
done
echo "analysers: $changed pixels changed while the chord rang"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out_dir/window.png"
send_midi '\x80\x24\x00\x2b\x00\x30\x00\x34\x00\x37\x00\x3c\x00\x40\x00\x43\x00\x48\x00\x4c\x00'
[ "${changed%%.*}" -gt 10000 ] 2>/dev/null || fail "the analysers did not move with the sound ($changed pixels changed)"

quit_app

# The Meter layout's spectrum with the built-in piano sounding a chord: its frequency labels stand
# in front of the fill (meter-spectrum.png, the widget alone).
use_home meter
cp "$src_dir/resources/layouts/MeterLayout.xml" "$XDG_CONFIG_HOME/Tonarium/layout.xml"
use_ui_map
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "no frame painted (Meter layout)"
wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled (Meter layout)"
click_on pluginModeSelector.0 # the built-in instruments: the layout names a plug-in this machine lacks
sleep 2
send_midi '\x90\x24\x7f\x2b\x7f\x30\x7f\x34\x7f\x37\x7f\x3c\x7f\x40\x7f\x43\x7f\x48\x7f\x4c\x7f'
sleep 1
read -r wx wy ww wh <<<"$(ui_box widget.spectrum)"
[ -n "${wh:-}" ] || fail "no spectrum in the Meter layout"
import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out_dir/meter-spectrum.png"
send_midi '\x80\x24\x00\x2b\x00\x30\x00\x34\x00\x37\x00\x3c\x00\x40\x00\x43\x00\x48\x00\x4c\x00'
quit_app
echo "analysers screen: ok (screenshots: $out_dir)"
