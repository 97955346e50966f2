#!/usr/bin/env bash
# Live output against a PipeWire daemon of the test's own that dies and comes back: "Publish to
# PipeWire" is switched on in the options, the streams are published, the daemon is killed, and the
# switch stays on with the reason under it; once a daemon answers again the streams are published
# within 5 s with no click. Keeps a picture of each step.
#   live_output_daemon_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin live-output-daemon "$2" "$@"
. "$(dirname "$0")/../../tools/lib/private-pipewire.sh"
trap 'pipewire_kill; app_cleanup' EXIT
pipewire_begin "$work/pipewire" "$out_dir/pipewire.txt"

start_daemon() { pipewire_start || fail "the PipeWire daemon did not answer: $(tail -n 5 "$out_dir/pipewire.txt")"; }

# published: the daemon holds the output's stream node (straight alpha, the default).
published() { pw-cli ls Node 2>/dev/null | grep -q 'node.name = "Tonarium"'; }

switch_on() { [ "$(awk -F '\t' '$1 == "liveOutputOn" { print $6; exit }' "$ui_map" 2>/dev/null)" = 1 ]; }

status_is() { ui_text_is liveOutputStatus "$1"; }

start_daemon
use_ui_map
start_jack
start_app "$app_dir"
wait_for 30 grep -q "window: first frame painted" "$log" || fail "the window never painted"

# A search for the service in the options, and Return, shows its page. The switch sits below the page's first screen, and its status row under it.
open_options_at PipeWire
scroll_options_to liveOutputSwitch
click_on liveOutputSwitch
wait_for 5 switch_on || fail "the switch did not turn live output on"
scroll_options_to liveOutputStatus
wait_for 10 published || fail "no stream node on the daemon after the switch: $(pw-cli ls Node 2>&1 | grep node.name)"
wait_for 5 status_is 'Publishing as "Tonarium" - waiting for an app to connect.' \
  || fail "the status does not say it publishes: $(awk -F '\t' '$1 == "liveOutputStatus" { print $6 }' "$ui_map")"
sleep 0.3
screenshot publishing

# The daemon dies: the switch stays on and says why under it.
pipewire_kill
wait_for 10 status_is "The PipeWire service stopped; waiting for it to return." \
  || fail "the reason is not under the switch: $(awk -F '\t' '$1 == "liveOutputStatus" { print $6 }' "$ui_map")"
switch_on || fail "losing the daemon turned the switch off"
sleep 0.3
screenshot daemon-gone
# Still on a few retries later, still waiting.
sleep 5
switch_on || fail "the switch went off while the daemon was away"
status_is "The PipeWire service stopped; waiting for it to return." || fail "the reason went while the daemon was still away"

# A daemon answers again: the streams come back by themselves.
announced=$(grep -c 'stream announced as "Tonarium"' "$log")
start_daemon
back_at=$(date +%s%N)
wait_for 5 published || fail "the stream did not come back within 5 s of the daemon"
echo "the stream was back $(( ($(date +%s%N) - back_at) / 1000000 )) ms after the daemon answered" | tee "$out_dir/return.txt"
[ "$(grep -c 'stream announced as "Tonarium"' "$log")" -gt "$announced" ] || fail "the log does not tell of the stream announced again"
wait_for 5 status_is 'Publishing as "Tonarium" - waiting for an app to connect.' \
  || fail "the status does not say it publishes again: $(awk -F '\t' '$1 == "liveOutputStatus" { print $6 }' "$ui_map")"
switch_on || fail "the switch is off after the daemon returned"
sleep 0.3
screenshot daemon-back

# Escape clears a search left in the field, then closes.
options_open() { xdotool search --onlyvisible --name '^Options$' >/dev/null; }
for _ in 1 2; do options_open && xdotool key Escape && sleep 0.5; done
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Options\$" >/dev/null' || fail "Escape did not close the options"
quit_app
