#!/usr/bin/env bash
# A video take while a MIDI file plays chords, its JACK server killed 3 s in and started again at
# the same rate: the take goes on over the outage as a WAV take would (the window still says it
# records while the server is away and after it is back, so no toast tells of a finished take, and
# no error is reported; the status bar says the server went away while it is away, and no longer
# once it is back), and the movie stopped afterwards decodes cleanly, its pictures and sound
# as long as each other, with no silence punched into the chords played before the outage. Pictures
# of the outage, of the return and of the stop are kept, and what the movie kept in outage.txt.
#   video_outage_test.sh <app folder> <drop tool> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
drop_tool=$2
app_begin video_outage "$3" "$@"
here=$(dirname "$0")

start_for_video_takes "$app_dir"
drop_chords "$drop_tool" 24
take_while_playing 0
sleep 3

kill_jack
wait_for 5 ui_text_is statusNote "JACK server gone: no sound" \
  || fail "the status bar does not say the server went away: $(grep '^statusNote' "$ui_map")"
grep -q "audio: the JACK server is away; the window says so" "$log" || fail "the log does not say the window tells the loss"
sleep 2
screenshot outage
ui_text_is recording 1 || fail "the take ended when the server went away: $(grep 'Video' "$log" | tail -3)"

start_jack
wait_for 15 grep -q "Audio: the JACK server is back" "$log" || fail "the device did not rejoin the server"
wait_for 10 grep -q "Video: the audio device restarted mid-take" "$log" || fail "the take did not go on over the restart"
wait_for 5 ui_text_is statusNote "" || fail "the status bar still says the server is away: $(grep '^statusNote' "$ui_map")"
sleep 3
screenshot back
ui_text_is recording 1 || fail "the take ended after the server came back: $(grep 'Video' "$log" | tail -3)"
! grep -q "Video capture failed" "$log" || fail "the take reported an error: $(grep 'Video capture failed' "$log")"

stop_video_take mp4
sleep 0.5
screenshot stopped
cp "$movie" "$out_dir/take.mp4"

ffmpeg -v error -i "$movie" -f null - 2>"$out_dir/decode.txt" && [ ! -s "$out_dir/decode.txt" ] \
  || fail "the movie does not decode cleanly: $(cat "$out_dir/decode.txt")"
{
  grep -E "Video: (take started|the audio device restarted)|Audio: the JACK server|Video take stats" "$log"
  ffprobe -v error -show_entries stream=codec_type,duration -of compact "$movie"
  /usr/bin/python3 "$here/video_sync_analysis.py" --late-allowed --min-seen 0 "$movie" || true
} >"$out_dir/outage.txt" 2>&1
durations=$(ffprobe -v error -show_entries stream=duration -of csv=p=0 "$movie" | tr '\n' ' ')
/usr/bin/python3 -c 'import sys; v, a = map(float, sys.argv[1:3]); sys.exit(abs(v - a) > 0.1)' $durations \
  || fail "the movie's pictures and sound differ in length: $durations"
grep -q "runs of exact silence (>= 32 samples) inside the sounding span: 0" "$out_dir/outage.txt" \
  || fail "silence inside the chords: $(grep 'runs of exact silence' "$out_dir/outage.txt")"
quit_app
