#!/usr/bin/env bash
# Starts Tonarium with its standard output and error going into a pipe whose reader leaves after
# the first line, as `Tonarium 2>&1 | head -n 1` does, and checks that the application lives on:
# it opens its window, writes its log and quits cleanly. A program that keeps
# SIGPIPE's default dies at its next write to that pipe.
#   gone_reader_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin gone_reader "$2" "$@"

output="$work/output"
mkfifo "$output"
"$app_dir/Tonarium" >"$output" 2>&1 &
app_pid=$!
first=$(timeout $((30 * ${TONARIUM_TEST_SLOWDOWN:-1})) head -n 1 "$output") || true
[ -n "$first" ] || fail "the application wrote nothing to its standard error (a build without debug output?)"
echo "gone_reader: the reader took \"$first\" and left"

# shown: the window is up and painted; fails at once, with the status, if the application ended.
shown() {
  if ! kill -0 "$app_pid" 2>/dev/null; then
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    fail "the application ended with status $status after its reader left (SIGPIPE gives 141)"
  fi
  xdotool search --name '^Tonarium$' >/dev/null && grep -q "window: first frame painted" "$log"
}
wait_for 30 shown || fail "the window never painted"
quit_app

echo "gone_reader: ok"
