#!/usr/bin/env bash
# The ALSA device that plays through a sound server, opened at each of ten starts of the
# application against a private PulseAudio daemon: a note held through the developer MIDI input
# is heard at the server's output within a second each time, and the log never says the callback
# stood still and the device was forced closed and reopened, unless the server itself was held back
# just before (a witness of its output shows it; a loaded machine may starve the server, and a
# device that stands still with it is rightly reopened). The output's sink runs at an
# ordinary latency ("ordinary": a client of the test's own plays silence into it at 20 ms, as a
# desktop's sound card runs at what its clients ask), or idles at its most, 2 s ("idle"), where a
# new stream's first pull may wait nearly that long: the figures then tell how the device fares,
# and the run fails as the ordinary one does. Each start's figures are in opens.txt.
#   sound_server_opens_test.sh <app folder> <ordinary|idle> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1 sink=$2
app_begin "sound-server-opens-$sink" "$3" "$@"
opens=${SOUND_SERVER_OPENS:-10}

# listen: the sink's monitor read in 10 ms pieces until hear_no_more; the wall-clock time of every
# onset of sound goes into onsets.txt. Read on a real-time thread where the system grants one, it
# witnesses the server too: where the monitor itself stopped coming for 0.3 s or more, the server
# was held back from every client, and the span goes into held-back.txt. A recording of the monitor
# asks the sink for a short latency, so an idle sink is listened to only once the application's
# device has opened.
onsets="$out_dir/onsets.txt" held_back="$out_dir/held-back.txt"
: >"$onsets"
: >"$held_back"
monitor_pid="" holder_pid=""
listen() {
  /usr/bin/python3 -u -c '
import os, signal, struct, subprocess, sys, time
try:
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
except OSError:
    print("the witness got no real-time thread", file=sys.stderr)
record = subprocess.Popen(["parec", "--device=tonarium_test.monitor", "--format=s16le", "--rate=48000",
                           "--channels=1", "--latency-msec=10"], stdout=subprocess.PIPE)
def stop(*_):
    record.kill()
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
sounding, quiet_since, last = False, time.time(), None
with open(sys.argv[1], "a") as out, open(sys.argv[2], "a") as held:
    while True:
        piece = record.stdout.read(960)
        if len(piece) < 2:
            break
        now = time.time()
        if last is not None and now - last >= 0.3:
            print("%.3f %.3f" % (last, now), file=held, flush=True)
        last = now
        peak = max(abs(v) for (v,) in struct.iter_unpack("<h", piece[:len(piece) // 2 * 2]))
        if peak > 300:
            if not sounding:
                print("%.3f" % now, file=out, flush=True)
            sounding, quiet_since = True, now
        elif sounding and now - quiet_since > 0.3:
            sounding = False
' "$onsets" "$held_back" 2>>"$out_dir/witness.txt" &
  monitor_pid=$!
}
hear_no_more() {
  [ -n "$monitor_pid" ] || return 0
  kill "$monitor_pid" 2>/dev/null || true
  wait "$monitor_pid" 2>/dev/null || true
  monitor_pid=""
}
trap 'hear_no_more; [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null; app_cleanup' EXIT

start_pulseaudio
if [ "$sink" = ordinary ]; then
  pacat --playback --device=tonarium_test --latency-msec=20 --format=s16le --rate=48000 --channels=2 </dev/zero \
    >"$out_dir/pacat.txt" 2>&1 &
  holder_pid=$!
  wait_for 10 sh -c 'pactl list sinks | grep -q "configured [0-9]\{1,5\} usec"' \
    || fail "the sink did not take an ordinary latency: $(pactl list sinks | grep Latency)"
  listen
fi
pactl list sinks | grep Latency >"$out_dir/sink-latency.txt"

# excused_reopens: how many of the forced reopens in the log came within 1.5 s after the witness
# saw the server held back: the device stood still with its server, no fault of the application's.
excused_reopens() {
  { grep "forcing a device close+reopen" "$log" || true; } | cut -c1-23 | while read -r day clock; do
    date -d "$day $clock" +%s.%N
  done | awk -v spans="$held_back" '
    BEGIN { while ((getline line < spans) > 0) { split(line, s, " "); from[++n] = s[1]; to[n] = s[2] } }
    { for (i = 1; i <= n; i++) if (to[i] > $1 - 1.5 && from[i] < $1) { excused++; break } }
    END { print excused + 0 }'
}

make_midi_pipe
report="$out_dir/opens.txt"
echo "open  sink=$sink  seconds from the note to its sound  onsets while held  forced reopens  of them after the server was held back" >"$report"
late=0 reopened=0
for open in $(seq "$opens"); do
  use_home "start-$open"
  "$app_dir/Tonarium" >"$out_dir/stdout-$open.txt" 2>&1 &
  app_pid=$!
  wait_for 30 grep -q "| Audio output: .* @ " "$log" 2>/dev/null || fail "start $open logged no audio output"
  grep -q "| Audio output: .*PulseAudio" "$log" || fail "start $open did not open the ALSA device to the server: $(grep "Audio output" "$log")"
  [ "$sink" = idle ] && listen
  wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"
  sent=$(date +%s.%N)
  send_midi '\x90\x3c\x64'
  heard=""
  wait_for 5 sh -c "awk -v t=$sent '\$1 > t { found = 1 } END { exit ! found }' '$onsets'" \
    && heard=$(awk -v t="$sent" '$1 > t { printf "%.2f", $1 - t; exit }' "$onsets")
  sleep 3 # the held note goes on sounding, and a stall would show as a second onset
  send_midi '\x80\x3c\x00'
  held=$(awk -v t="$sent" '$1 > t' "$onsets" | wc -l)
  [ "$sink" = idle ] && hear_no_more
  quit_app
  forced=$(grep -c "forcing a device close+reopen" "$log" || true)
  excused=$(excused_reopens)
  echo "$open  ${heard:-none}  $held  $forced  $excused" >>"$report"
  cp "$log" "$out_dir/start-$open.log"
  if [ -z "$heard" ] || awk -v s="$heard" 'BEGIN { exit ! (s > 1.0) }'; then late=$((late + 1)); fi
  reopened=$((reopened + forced - excused))
  sleep 2.5 # an idle sink goes back to its longest latency
done
cat "$report"
[ "$late" -eq 0 ] || fail "$late of $opens starts did not sound within a second of the note (see opens.txt)"
if [ "$reopened" -ne 0 ]; then
  grep -H "forcing a device close+reopen\|the device called back" "$out_dir"/start-*.log >&2 || true
  fail "the device was forced to reopen $reopened times in $opens starts, the server not held back (see opens.txt)"
fi
