#!/usr/bin/env bash
# A video take whose JACK server is killed 3 s in and comes back at 44.1 kHz instead of 48: the
# take ends with a warning that names both rates (logged, and shown with the warning mark, and the
# window records no more), and the
# movie it kept decodes cleanly at the take's 48 kHz, its pictures and sound as long as each other:
# nothing is resampled behind the user's back. The window with the warning is kept as
# rate-changed.png, the movie's streams as streams.txt.
#   video_rate_change_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin video_rate_change "$2" "$@"

start_for_video_takes "$app_dir"
xdotool windowfocus --sync "$WINDOW" key ctrl+r
wait_for 10 grep -q "Video: take started" "$log" || fail "Ctrl+R did not start a video take"
sleep 3

kill_jack
sleep 1
start_jack 256 44100
wait_for 15 grep -q "Audio: the JACK server is back" "$log" || fail "the device did not rejoin the server"
wait_for 10 grep -q "Video capture failed: Recording stopped mid-take: the audio device came back at 44100 Hz, not the take's 48000 Hz" "$log" \
  || fail "the take did not end with the reason: $(grep 'Video' "$log" | tail -3)"
# The toast over the top of the canvas carries the amber warning mark, not the green tick
# of a finished take.
read -r amber green <<<"$(toast_shot rate-changed)"
[ "$amber" -ge 20 ] && [ "$green" -eq 0 ] || fail "the warning does not show the amber mark alone (amber $amber, green $green pixels)"
wait_for 10 ui_text_is recording "" || fail "the window still records after the rate changed"

wait_for 20 grep -q "Video take stats: " "$log" || fail "the video take did not finish"
movie=$(find "$HOME/Videos/Tonarium" -name "Tonarium_*.mp4" | head -1)
[ -n "$movie" ] || fail "the take kept no movie"
wait_for 30 ffprobe -v error "$movie" || fail "ffprobe does not accept $movie"
ffprobe -v error -show_entries stream=codec_type,duration,sample_rate -of compact "$movie" >"$out_dir/streams.txt"
grep -q "codec_type=audio|sample_rate=48000" "$out_dir/streams.txt" || fail "the movie's sound is not at the take's rate: $(cat "$out_dir/streams.txt")"
ffmpeg -v error -i "$movie" -f null - 2>"$out_dir/decode.txt" && [ ! -s "$out_dir/decode.txt" ] \
  || fail "the movie does not decode cleanly: $(cat "$out_dir/decode.txt")"
durations=$(ffprobe -v error -show_entries stream=duration -of csv=p=0 "$movie" | tr '\n' ' ')
/usr/bin/python3 -c 'import sys; v, a = map(float, sys.argv[1:3]); sys.exit(not (2.5 < v and abs(v - a) <= 0.1))' $durations \
  || fail "the movie does not keep the take before the change, pictures and sound alike: $durations"
quit_app
