#!/usr/bin/env bash
# A video take of the running application: the record menu offers "Video + audio (.mp4)" (a
# screenshot of the menu open), the choice is kept in the preferences and shown on the record
# button, a take of the still window holds about one new picture a second (its clock), and a take
# started and stopped with the record control leaves a movie that ffprobe reads
# as 30 fps (the default) H.264 with one titled AAC track and that decodes cleanly. (Where the
# pictures lie against the sound is measured by video_sync_test.sh.)
#   video_take_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin video-take "$2" "$@"

start_for_video_takes "$app_dir"
sleep 0.5
screenshot record-format-video

# The record control's button itself, left of its format menu.
read -r rx ry rw rh <<<"$(ui_box recordControl)"
click $((rx + 30)) $((ry + rh / 2))
wait_for 10 grep -q "Video: take started" "$log" || fail "the record control did not start a video take"
sleep 3
screenshot recording-video
click $((rx + 30)) $((ry + rh / 2))
wait_for 20 grep -q "Video take stats: " "$log" || fail "the video take did not finish"
# Nothing moved but the take's clock: a new picture when it changed (about once a second) and
# at the start, every other slot a repeat, never the whole window painted and encoded anew.
read -r take_seconds distinct < <(sed -n 's/.*Video take stats: [0-9]* frames (constant [0-9]* fps) over \([0-9.]*\) s of video.*; \([0-9]*\) distinct pictures.*/\1 \2/p' "$log")
[ -n "${distinct:-}" ] || fail "no count of distinct pictures in: $(grep "Video take stats: " "$log")"
[ "$distinct" -le $((${take_seconds%.*} + 4)) ] || fail "$distinct distinct pictures in a take of $take_seconds s of a still window"
movie=$(find "$HOME/Videos/Tonarium" -name "Tonarium_*.m[op][v4]" | head -1)
[ -n "$movie" ] || fail "no movie in $HOME/Videos/Tonarium"
# The stats line comes before the encoders are flushed and the file closed.
wait_for 30 ffprobe -v error "$movie" || fail "ffprobe does not accept $movie"
! grep -q "Video capture failed" "$log" || fail "the take reported an error"

probe=$(ffprobe -v error -show_entries stream=codec_type,codec_name,r_frame_rate,duration:stream_tags=handler_name \
        -of compact=nokey=0 "$movie") || fail "ffprobe does not accept $movie"
echo "$probe" >"$out_dir/ffprobe.txt"
echo "$probe" | grep -q "codec_name=h264|codec_type=video|r_frame_rate=30/1" || fail "no 30 fps H.264 video: $probe"
echo "$probe" | grep -q "codec_name=aac|codec_type=audio.*handler_name=Tonarium T1" || fail "no audio track titled Tonarium T1: $probe"
ffmpeg -v error -i "$movie" -f null - 2>"$out_dir/decode.txt" && [ ! -s "$out_dir/decode.txt" ] \
  || fail "the movie does not decode cleanly: $(cat "$out_dir/decode.txt")"
quit_app
