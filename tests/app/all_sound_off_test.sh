#!/usr/bin/env bash
# Runs Tonarium under a virtual display and the JACK dummy server, plays a chord through the
# developer MIDI input and records the application's output with jack_rec: all sound off
# (controller 120) silences the instrument at once, below -90 dBFS within 10 ms of the sound's
# fall, while all notes off (123) keeps the notes' release.
#   all_sound_off_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin all-sound-off "$2" "$@"

make_midi_pipe
start_jack
start_app "$app_dir"
sleep 2

take="$work/out.wav"
jack_rec -f "$take" -d 9 -b 32 Tonarium:out_1 >"$out_dir/jack_rec.txt" 2>&1 &
rec_pid=$!
sleep 1
chord='\x90\x3c\x64\x90\x40\x64\x90\x43\x64'
release='\x80\x3c\x00\x80\x40\x00\x80\x43\x00'
send_midi "$chord"
sleep 1
send_midi '\xb0\x78\x00'
sleep 1.5
send_midi "$release"
send_midi "$chord"
sleep 1
send_midi '\xb0\x7b\x00'
wait "$rec_pid" || fail "jack_rec failed: $(cat "$out_dir/jack_rec.txt")"
cp "$take" "$out_dir/out.wav"

# Each sounding stretch: its peak, and how long its end took: from the last 2 ms whose peak stood
# within 6 dB of the loudest of the 100 ms before the sound fell 20 dB, until every sample stayed
# below -90 dBFS.
python3 - "$take" >"$out_dir/levels.txt" <<'EOF' || fail "the recording does not read: $(cat "$out_dir/levels.txt")"
import math, struct, sys, wave

with wave.open(sys.argv[1]) as w:
    rate, width, frames = w.getframerate(), w.getsampwidth(), w.readframes(w.getnframes())
full = float(2 ** (8 * width - 1))
x = [abs(v) / full for (v,) in struct.iter_unpack({2: "<h", 4: "<i"}[width], frames)]

floor, loud, step = 10 ** (-90 / 20), 10 ** (-40 / 20), 2 * rate // 1000
i = 0
while i < len(x):
    if x[i] < loud:
        i += 1
        continue
    # A stretch ends where 50 ms in a row stay below the floor.
    end, quiet = i, 0
    while end < len(x) and quiet < 25 * step:
        quiet = quiet + 1 if x[end] < floor else 0
        end += 1
    silent = end - quiet
    w = [max(x[k:k + step]) for k in range(i, silent, step)]
    # A cycle the loaded server skipped leaves exact silence inside a stretch: the level goes on.
    for k in range(1, len(w)):
        w[k] = w[k] if w[k] > 0 else w[k - 1]
    # A loaded server's dropout falls as far, but the sound comes back within 50 ms: no fall.
    fell = next((k for k in range(50, len(w)) if w[k] < max(w[k - 50:k]) / 10 and max(w[k:k + 25]) < max(w[k - 50:k]) / 2), len(w))
    held = max(w[max(0, fell - 50):max(1, fell)])
    start = max((k for k in range(fell) if w[k] >= held / 2), default=0)
    print("%d %d %.1f" % (i, round((silent - (i + start * step)) * 1000 / rate), 20 * math.log10(max(x[i:silent]))))
    i = end
EOF
cat "$out_dir/levels.txt"
[ "$(wc -l <"$out_dir/levels.txt")" -eq 2 ] || fail "expected two sounding stretches, found: $(cat "$out_dir/levels.txt")"
read -r _ cut_ms cut_peak < <(sed -n 1p "$out_dir/levels.txt")
read -r _ release_ms _ < <(sed -n 2p "$out_dir/levels.txt")
awk -v p="$cut_peak" 'BEGIN { exit !(p > -40 && p < 0) }' || fail "the chord peaked at $cut_peak dBFS"
[ "$cut_ms" -le 10 ] || fail "all sound off took $cut_ms ms to fall below -90 dBFS"
[ "$release_ms" -ge 100 ] || fail "all notes off cut the notes in $release_ms ms: the release is gone"

quit_app
echo "all sound off: ok (cut in $cut_ms ms, release $release_ms ms)"
