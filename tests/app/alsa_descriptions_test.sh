#!/usr/bin/env bash
# An ALSA configuration of its own whose device descriptions are not UTF-8: one in Latin-1, a lone
# continuation byte with 300 more bytes after it, and random bytes from 0x80 to 0xFF. The
# application reads the device lists, starts, paints and quits cleanly, on JACK and on ALSA's
# default device alone. Under tools/sanitize.sh AddressSanitizer watches the lists being read.
#   alsa_descriptions_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin alsa_descriptions "$2" "$@"

export ALSA_CONFIG_PATH="$work/alsa.conf"
# The three descriptions, and a null device as ALSA's default.
/usr/bin/python3 - "$ALSA_CONFIG_PATH" <<'PY'
import random, sys
rng = random.Random(7)
descriptions = {
    "latin1": "Carte son \u00c0 la maison".encode("latin-1"),
    "lone": b"\x80" + b"x" * 300,
    "random": bytes(rng.randrange(0x80, 0x100) for _ in range(64)),
    "!default": b"Default Audio Device",
}
with open(sys.argv[1], "wb") as conf:
    for name, description in descriptions.items():
        conf.write(b"pcm." + name.encode() + b' { type null hint { show on description "' + description + b'" } }\n')
PY

# start_and_paint <what>: the application started, its audio device prepared and its first frame
# painted.
start_and_paint() {
  "$app_dir/Tonarium" >"$out_dir/stdout-$1.txt" 2>&1 &
  app_pid=$!
  wait_for 30 grep -q "window: first frame painted" "$log" 2>/dev/null || fail "the window never painted ($1)"
  wait_for 10 grep -q "audio: prepared at" "$log" || fail "no audio device was prepared ($1)"
  screenshot "$1"
}

# expect_running <what>: the application of start_and_paint has not ended (a corrupted heap
# aborts it, whenever the lists are read).
expect_running() {
  kill -0 "$app_pid" 2>/dev/null || fail "the application ended ($1): $(tail -n 2 "$out_dir/stdout-$1.txt")"
}

start_jack
start_and_paint jack
grep -q "Audio output: system" "$log" || fail "the output is not JACK's"
# ALSA's type, held back while JACK opened, is scanned once the first frame has painted.
wait_for 10 grep -q "audio: device types joined: .*ALSA (1 outputs, 1 inputs)" "$log" || fail "ALSA's devices were not listed after the first frame"
expect_running jack
quit_app
mv "$out_dir/Tonarium.log" "$out_dir/jack.log"

# No JACK server: ALSA's devices are the only ones, and its default plays.
kill "$jack_pid" && wait "$jack_pid" 2>/dev/null || true
jack_pid=""
use_home alsa-only
start_and_paint alsa
grep -q "Audio output: Default Audio Device" "$log" || fail "the output is not ALSA's default"
expect_running alsa
quit_app
echo "alsa descriptions: ok (screenshots: $out_dir)"
