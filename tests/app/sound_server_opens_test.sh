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
# With "held", the daemon is held for 80 ms once while the note sounds, as a busy machine holds it
# back (at five starts unless SOUND_SERVER_OPENS says): the device, whose stream the server's
# ALSA plug-in may renew on the underrun that follows, is forced to reopen at most once, and no
# silence about the hold lasts longer than the sink's own latency and a second: each is a new
# stream waiting for its first pull, which a reopen would only start over. The witness then
# listens at the sink's longest latency, so that it leaves an idle sink idle, and the note is struck
# again every 0.2 s about the hold, so that its silences are the device's.
#   sound_server_opens_test.sh <app folder> <ordinary|idle> [held] <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1 sink=$2 hold="" name="sound-server-opens-$2" output=$3
if [ "$3" = held ]; then
  hold=0.08 name="$name-held" output=$4
fi
app_begin "$name" "$output" "$@"
opens=${SOUND_SERVER_OPENS:-$([ -n "$hold" ] && echo 5 || echo 10)}

# listen: the sink's monitor read in 10 ms pieces until hear_no_more; the wall-clock time of every
# onset of sound goes into onsets.txt, and every silence of 50 ms or more after the first sound
# into silences.txt (its end "-" while it lasts as the witness stops). Read on a real-time thread
# where the system grants one, it witnesses the server too: where the monitor itself stopped
# coming for 0.3 s or more, the server was held back from every client, and the span goes into
# held-back.txt. A recording of the monitor asks the sink for its latency: at 10 ms an idle sink
# is listened to only once the application's device has opened; at the idle sink's 2 s the
# monitor comes in pieces that long, so each piece's time is told by its place in the monitor's
# stream (the null sink renders every moment, a held-back one too, as soon as it runs again) and
# the server is not witnessed.
onsets="$out_dir/onsets.txt" held_back="$out_dir/held-back.txt" silences="$out_dir/silences.txt"
: >"$onsets"
: >"$held_back"
: >"$silences"
monitor_pid="" holder_pid=""
listen() {
  /usr/bin/python3 -u -c '
import os, signal, struct, subprocess, sys, time
latency = int(sys.argv[4])
try:
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
except OSError:
    print("the witness got no real-time thread", file=sys.stderr)
record = subprocess.Popen(["parec", "--device=tonarium_test.monitor", "--format=s16le", "--rate=48000",
                           "--channels=1", "--latency-msec=%d" % latency], stdout=subprocess.PIPE)
out, held, silent = (open(name, "a") for name in sys.argv[1:4])
heard, sounding, quiet_since, last, first, pieces = False, False, None, None, None, 0
def stop(*_):
    record.kill()
    if quiet_since is not None and heard:
        print("%.3f -" % quiet_since, file=silent, flush=True)
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
while True:
    piece = record.stdout.read(960)
    if len(piece) < 2:
        break
    now = time.time()
    pieces += 1
    if latency > 100:
        first = min(first if first is not None else now, now - pieces * 0.01)
        now = first + pieces * 0.01
    elif last is not None and now - last >= 0.3:
        print("%.3f %.3f" % (last, now), file=held, flush=True)
    last = now
    peak = max(abs(v) for (v,) in struct.iter_unpack("<h", piece[:len(piece) // 2 * 2]))
    if peak > 300:
        if not sounding:
            print("%.3f" % now, file=out, flush=True)
        if heard and quiet_since is not None and now - quiet_since >= 0.05:
            print("%.3f %.3f" % (quiet_since, now), file=silent, flush=True)
        heard, sounding, quiet_since = True, True, None
    else:
        quiet_since = now if quiet_since is None else quiet_since
        if sounding and now - quiet_since > 0.3:
            sounding = False
' "$onsets" "$held_back" "$silences" "$1" 2>>"$out_dir/witness.txt" &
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
  listen 10
fi
witness_latency=10
[ -n "$hold" ] && witness_latency=2000
pactl list sinks | grep Latency >"$out_dir/sink-latency.txt"
# The sink's own latency: what it runs at with no client of the application's.
sink_latency=$(sed -n 's/.*configured \([0-9]*\) usec.*/\1/p' "$out_dir/sink-latency.txt" | awk '{ printf "%.2f", $1 / 1e6; exit }')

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

# hold_server: the daemon held for $hold s while the note, struck again every 0.2 s, sounds on for
# a second before and 6 s after.
hold_server() {
  local ticker
  ( for _ in $(seq 35); do send_midi '\x80\x3c\x00\x90\x3c\x64'; sleep 0.2; done ) &
  ticker=$!
  sleep 1
  hold_from=$(date +%s.%N)
  kill -STOP "$pulse_pid"
  sleep "$hold"
  kill -CONT "$pulse_pid"
  wait "$ticker"
}

# sound_after_hold: after_hold, the figures of the hold: the sink's own latency, when the first
# silence the witness heard about it began and when the note sounded again after the last (both
# from the hold's start, within the half second by which the monitor's own clock may run ahead of
# the hold's), and the longest of those silences (longest: "none" when the note did not sound
# again, 0.00 when it never fell silent). A renewed stream may underrun again on its first pull
# and wait once more: each wait is the server's own.
sound_after_hold() {
  local figures
  figures=$(awk -v t="$hold_from" '$1 > t - 1.0 && $1 < t + 3.0 {
      if ($2 == "-") { open = 1; exit }
      if (! n++) first = $1
      last = $2; if ($2 - $1 > longest) longest = $2 - $1
    } END {
      if (open) print "- - none"
      else if (! n) print "- - 0.00"
      else printf "%.2f %.2f %.2f\n", first - t, last - t, longest
    }' "$silences")
  longest=$(echo "$figures" | cut -d' ' -f3)
  after_hold="  $sink_latency  $(echo "$figures" | sed 's/ /  /g')"
}

make_midi_pipe
report="$out_dir/opens.txt"
echo "open  sink=$sink  seconds from the note to its sound  onsets while held  forced reopens  of them after the server was held back${hold:+  latency of the sink alone  silent from (s after the hold)  sound back (s after the hold)  longest silence (s)}" >"$report"
late=0 reopened=0 slow_back=0 reopened_on_hold=0
for open in $(seq "$opens"); do
  use_home "start-$open"
  [ "$sink" = idle ] && [ -n "$hold" ] && listen "$witness_latency"
  "$app_dir/Tonarium" >"$out_dir/stdout-$open.txt" 2>&1 &
  app_pid=$!
  wait_for 30 grep -q "| Audio output: .* @ " "$log" 2>/dev/null || fail "start $open logged no audio output"
  grep -q "| Audio output: .*PulseAudio" "$log" || fail "start $open did not open the ALSA device to the server: $(grep "Audio output" "$log")"
  [ "$sink" = idle ] && [ -z "$hold" ] && listen "$witness_latency"
  wait_for 10 grep -qF "MIDI: enabled input 'Tonarium Test Input'" "$log" || fail "the test input was not enabled"
  sent=$(date +%s.%N)
  send_midi '\x90\x3c\x64'
  heard=""
  wait_for 5 sh -c "awk -v t=$sent '\$1 > t { found = 1 } END { exit ! found }' '$onsets'" \
    && heard=$(awk -v t="$sent" '$1 > t { printf "%.2f", $1 - t; exit }' "$onsets")
  sleep 3 # the held note goes on sounding, and a stall would show as a second onset
  [ -n "$hold" ] && hold_server
  send_midi '\x80\x3c\x00'
  held=$(awk -v t="$sent" '$1 > t' "$onsets" | wc -l)
  [ "$sink" = idle ] && hear_no_more
  quit_app
  forced=$(grep -c "forcing a device close+reopen" "$log" || true)
  excused=$(excused_reopens)
  after_hold=""
  [ -n "$hold" ] && sound_after_hold
  echo "$open  ${heard:-none}  $held  $forced  $excused$after_hold" >>"$report"
  cp "$log" "$out_dir/start-$open.log"
  if [ -z "$heard" ] || awk -v s="$heard" 'BEGIN { exit ! (s > 1.0) }'; then late=$((late + 1)); fi
  reopened=$((reopened + forced - excused))
  if [ -n "$hold" ]; then
    [ "$forced" -le 1 ] || reopened_on_hold=$((reopened_on_hold + 1))
    [ "$longest" != none ] && awk -v s="$longest" -v l="$sink_latency" 'BEGIN { exit ! (s <= l + 1.0) }' || slow_back=$((slow_back + 1))
  fi
  sleep 2.5 # an idle sink goes back to its longest latency
done
cat "$report"
# Listened to at its longest latency, an idle sink has the server renew a new stream on its own now
# and then, so that the first note may wait for it: with a hold, that is told, not failed.
[ "$late" -eq 0 ] || [ -n "$hold" ] || fail "$late of $opens starts did not sound within a second of the note (see opens.txt)"
if [ -n "$hold" ]; then
  [ "$reopened_on_hold" -eq 0 ] || fail "$reopened_on_hold of $opens hold-ups of the server forced more than one reopen (see opens.txt)"
  [ "$slow_back" -eq 0 ] || fail "$slow_back of $opens hold-ups of the server silenced the note for longer than the sink's latency and a second at a time (see opens.txt)"
elif [ "$reopened" -ne 0 ]; then
  grep -H "forcing a device close+reopen\|the device called back" "$out_dir"/start-*.log >&2 || true
  fail "the device was forced to reopen $reopened times in $opens starts, the server not held back (see opens.txt)"
fi
