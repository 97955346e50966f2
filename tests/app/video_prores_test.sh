#!/usr/bin/env bash
# A ProRes 4444 take of a MIDI file's chords, 10 s, while busy loops of the test's own keep every
# core loaded, on a JACK dummy server of the period given that runs in real time (as a musician's
# does: without, the loaded machine makes the application's audio thread miss whole periods, in
# WAV takes too). The application's input listens to a click track (jack_metro, a click every
# 12000 samples) that jack_rec records beside the take. The take starts with the warning about an
# opaque canvas under the amber mark; the movie's pictures and sound end within a frame of each
# other, no slot left unfilled; either every frame shows its own picture, or the take ended with
# the amber warning that says how many do not (as many as its log counted), never the saved tick;
# and between its clicks the movie's input track holds every period the recorder holds, but those
# the server went on without the application for, as its log reports them (its real-time thread
# was not run in time: the machine's, as the recorder's own may be) (click_intervals.py, its
# figures kept as clicks.txt beside both sounds). Pictures of the start and the end, the movie's
# streams and the take's log lines are kept.
#   video_prores_test.sh <app folder> <drop tool> <period> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
video_chords_begin video_prores "$@"

# A working layout whose audio input is on.
mkdir -p "$XDG_CONFIG_HOME/Tonarium"
sed 's#</TonariumLayout>#<Audio inputOn="1"/></TonariumLayout>#' "$here/../../resources/layouts/WideLayout.xml" \
  >"$XDG_CONFIG_HOME/Tonarium/layout.xml"

jack_realtime=1 start_for_video_takes "$app_dir" "$period"
# Alpha takes, switched on in the options' video page as a user does.
click_on settingsButton
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the options did not open"
sleep 0.5
xdotool type --delay 50 alpha
sleep 0.3
xdotool key Return
click_on videoAlphaSwitch
wait_for 5 ui_text_is videoAlpha 1 || fail "the switch did not turn alpha takes on"
click_on optionsDone
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Options\$" >/dev/null' || fail "the options did not close"
drop_chords "$drop_tool" 24

jack_metro -n clicks -b 240 -f 1000 -A 0.5 -D 10 >"$out_dir/jack_metro.txt" 2>&1 &
metro_pid=$!
busy_pids=""
# The click track leaves before the server: a client that dies while the server shuts down leaves
# the server unable to take its name out of JACK's registry, whose eight places then fill up.
trap 'kill $busy_pids 2>/dev/null || true; kill $metro_pid 2>/dev/null && wait $metro_pid 2>/dev/null || true; app_cleanup' EXIT
wait_for 10 sh -c 'jack_lsp | grep -q "^clicks:"' || fail "the click track did not start"
click_port=$(jack_lsp | grep "^clicks:" | head -1)
wait_for 10 sh -c 'jack_lsp | grep -q "^Tonarium:in_1$"' || fail "the application's input has no JACK port"
for port in $(jack_lsp | grep "^Tonarium:in_"); do
  jack_connect "$click_port" "$port" || fail "the click track could not reach $port"
done

# Every core busy, at the priority of everything else.
for _ in $(seq "$(nproc)"); do
  ( while :; do :; done ) &
  busy_pids="$busy_pids $!"
done
sleep 1

recording="$work/recorder.wav"
# The witness records until the take is over, however slow the loaded machine makes its steps, and
# is stopped once its file holds a second past the take's end. Its disk thread competes with the
# busy loops and whatever else the machine runs: a ring of about 20 s keeps it from overrunning
# (its default of a third of a second overran on a loaded machine, and a witness that lost clicks
# judges nothing).
rec_start=$(date +%s.%N)
jack_rec -f "$recording" -d 600 -b 32 -B 1048576 "$click_port" >"$out_dir/jack_rec.txt" 2>&1 &
rec_pid=$!
take_while_playing 0
grep -q "Video: take started -- .*ProRes 4444" "$log" || fail "the take is not ProRes: $(grep 'Video: take started' "$log")"
read -r amber green <<<"$(toast_shot started)"
[ "$amber" -ge 20 ] && [ "$green" -eq 0 ] \
  || fail "the opaque canvas's warning does not show the amber mark alone (amber $amber, green $green pixels)"
sleep 10
stop_video_take mov
take_end=$(date +%s.%N)
ended_marks=$(toast_shot ended)
kill $busy_pids 2>/dev/null || true
busy_pids=""
rec_holds_take() {
  /usr/bin/python3 "$here/wav_header.py" --holds-past "$rec_start" "$take_end" "$recording"
}
wait_for 60 rec_holds_take || fail "the witness did not record past the take's end: $(cat "$out_dir/jack_rec.txt")"
kill -TERM "$rec_pid"
wait "$rec_pid" || fail "jack_rec failed: $(cat "$out_dir/jack_rec.txt")"
# Stopped by a signal, it leaves its header's lengths at zero.
/usr/bin/python3 "$here/wav_header.py" --complete "$recording" || fail "the witness's file is not a WAV file"
! grep -q overruns "$out_dir/jack_rec.txt" || fail "the witness lost sound of its own: $(cat "$out_dir/jack_rec.txt")"
grep -E "Video|audio ring" "$log" >"$out_dir/take-log.txt" || true

ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt,duration -of compact "$movie" >"$out_dir/streams.txt"
grep -q "codec_name=prores|codec_type=video|pix_fmt=yuva444p" "$out_dir/streams.txt" || fail "no ProRes with alpha: $(cat "$out_dir/streams.txt")"
durations=$(ffprobe -v error -show_entries stream=duration -of csv=p=0 "$movie" | tr '\n' ' ')
/usr/bin/python3 -c 'import sys; v, a = map(float, sys.argv[1:3]); sys.exit(not (v > 9 and abs(v - a) <= 1 / 30))' $durations \
  || fail "the movie's pictures and sound differ in length by more than a frame: $durations"

# Frames without their own picture (during the take or at its end): as many as the log counted,
# said with the amber mark; else no warning at all.
grep -q "Video take stats: " "$log" || fail "the take wrote no closing line"
! grep "Video take stats: " "$log" | grep -q "UNFILLED" || fail "slots were left unfilled: $(grep 'Video take stats: ' "$log")"
dropped=$(grep "Video take stats: " "$log" | sed -n 's/.*(\([0-9]*\) IN PLACE OF THEIR OWN -- the encoder could not keep up).*/\1/p')
read -r amber green <<<"$ended_marks"
if [ -n "$dropped" ]; then
  grep -qF "Pictures dropped: the encoder could not keep up, so $dropped frame" "$log" \
    || fail "the take had $dropped frames without their own picture without saying so: $(grep 'Video capture' "$log" || true)"
  [ "$amber" -ge 20 ] && [ "$green" -eq 0 ] || fail "the warning does not show the amber mark alone (amber $amber, green $green pixels)"
else
  ! grep -q "Pictures dropped" "$log" || fail "a warning of pictures dropped when the log counted none"
fi

ffmpeg -v error -y -i "$movie" -map 0:a:0 -c:a pcm_s16le "$out_dir/movie-sound.wav" || fail "the movie's sound does not decode"
cp "$recording" "$out_dir/recorder.wav"
# The device reports a stall's skipped frames at the next xrun or, at the latest, as it closes.
quit_app
skipped=$(sed -n '/Video: take started/,$p' "$log" \
  | sed -n "s/.*Audio: \([0-9]*\) frames (.*) of the JACK server's clock passed without a callback of the application.*/\1/p" \
  | awk '{ s += $1 } END { print s + 0 }')
/usr/bin/python3 "$here/click_intervals.py" --min-clicks 30 --skipped-frames "$skipped" --period "$period" \
  "$out_dir/movie-sound.wav" "$out_dir/recorder.wav" >"$out_dir/clicks.txt" 2>&1 \
  || fail "the movie's input lost periods the recorder holds: $(cat "$out_dir/clicks.txt")"
echo "video prores: ok (${dropped:-no} frames without their own picture; $(tail -1 "$out_dir/clicks.txt"))"
