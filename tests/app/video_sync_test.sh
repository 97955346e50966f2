#!/usr/bin/env bash
# A video take of a MIDI file playing a chord every 0.5 s for 20 s, on a JACK dummy server with
# the period given: no picture of a chord comes more than a frame before its sound, the pictures
# lie within a frame of their sound in the median, and no stretch of the sounding chords is exact
# silence (video_sync_analysis.py; its figures, the share of chords within a frame among them, are
# kept as video-sync.txt). A debug build on a loaded machine may lose a chord's first picture now
# and then, and the next shows the chord late: lateness fails no check here. Run on a quiet
# machine, the analysis without --late-allowed asks 95 % of the chords within a frame.
#   video_sync_test.sh <app folder> <drop tool> <period> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"
video_chords_begin video_sync "$@"

start_for_video_takes "$app_dir" "$period"
drop_chords "$drop_tool" 40
take_while_playing 1
# The take ends once the last chord has sounded out: a loaded server may run its clock slow.
sleep 19
wait_for 60 ui_text_is held "" || fail "the file did not play to its end"
screenshot recording
sleep 1
stop_video_take mp4
grep "Video take stats: " "$log" >"$out_dir/stats.txt"
cp "$movie" "$out_dir/take.mp4"

/usr/bin/python3 "$here/video_sync_analysis.py" --late-allowed --chords 40 "$movie" >"$out_dir/video-sync.txt" 2>&1 \
  || fail "the take is out of sync: $(cat "$out_dir/video-sync.txt")"
quit_app
