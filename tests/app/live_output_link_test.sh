#!/usr/bin/env bash
# Live output through a transparency switch, on a PipeWire daemon of the test's own: "Publish to
# PipeWire" is switched on in the options, a consumer links itself to the stream, and the
# transparent background is switched on and off from the options. Each switch rebuilds the main
# window; the stream keeps its node, the consumer its link, and frames keep coming to it, painted
# from the rebuilt window. The log tells of no failed start. Keeps a picture after each switch.
#   live_output_link_test.sh <app folder> <consumer tool> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
consumer_tool=$2
app_begin live-output-link "$3" "$@"
. "$(dirname "$0")/../../tools/lib/private-pipewire.sh"
consumer_pid="" player_pid=""
stop_all() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$consumer_pid" ] && kill "$consumer_pid" 2>/dev/null
  pipewire_kill
  app_cleanup
}
trap stop_all EXIT
pipewire_begin "$work/pipewire" "$out_dir/pipewire.txt"
pipewire_start || fail "the PipeWire daemon did not answer: $(tail -n 5 "$out_dir/pipewire.txt")"

# node_id: the id of the daemon's node named "Tonarium" (straight alpha, the default); empty when none.
node_id() {
  pw-cli ls Node 2>/dev/null | awk '/^[ \t]*id [0-9]+,/ { id = $2; sub(",", "", id) } /node.name = "Tonarium"$/ { print id; exit }'
}

# links_from <node id>: the ids of the links whose output is that node, sorted, on one line.
links_from() {
  pw-cli ls Link 2>/dev/null | awk -v n="\"$1\"" '/^[ \t]*id [0-9]+,/ { id = $2; sub(",", "", id) } /link.output.node = / && $3 == n { print id }' \
    | sort -n | tr '\n' ' '
}

has_node() { [ -n "$(node_id)" ]; }

# frames: the frames the consumer has taken so far, from its last line.
frames() { awk '/ frames$/ { n = $1 } END { print n + 0 }' "$out_dir/consumer.txt"; }

# frames_beyond <count>: whether the consumer has taken more than that many frames.
frames_beyond() { [ "$(frames)" -gt "$1" ]; }

# keep_playing: a note every 100 ms on the test input, so that the window changes and frames go out.
keep_playing() {
  ( while :; do send_midi '\x90\x3c\x50'; sleep 0.05; send_midi '\x80\x3c\x00'; sleep 0.05; done ) &
  player_pid=$!
}

use_ui_map
start_jack
make_midi_pipe
start_until_painted "$app_dir"

open_options_at PipeWire
scroll_options_to liveOutputSwitch
click_on liveOutputSwitch
wait_for 10 has_node || fail "no stream node on the daemon after the switch: $(pw-cli ls Node 2>&1 | grep node.name)"
node=$(node_id)

"$consumer_tool" Tonarium 200 >"$out_dir/consumer.txt" 2>&1 &
consumer_pid=$!
wait_for 15 grep -q linked "$out_dir/consumer.txt" || fail "the consumer did not link: $(cat "$out_dir/consumer.txt")"
keep_playing
wait_for 10 frames_beyond 0 || fail "the consumer took no frame before the switch"
links=$(links_from "$node")
[ -n "$links" ] || fail "no link from the stream node $node: $(pw-cli ls Link 2>&1)"
echo "before: node $node, links $links, $(frames) frames" | tee "$out_dir/links.txt"

show_options_page backdrop
scroll_options_to optionsTransparent
for state in ON OFF; do
  switch_transparency "$state"
  taken=$(frames)
  wait_for 10 frames_beyond $((taken + 10)) || fail "the consumer took no more frames after the switch $state ($(frames) of $taken)"
  [ "$(node_id)" = "$node" ] || fail "after the switch $state the stream is node '$(node_id)', not $node"
  [ "$(links_from "$node")" = "$links" ] || fail "after the switch $state the links from node $node are '$(links_from "$node")', not '$links'"
  echo "switched $state: node $(node_id), links $(links_from "$node"), $(frames) frames" | tee -a "$out_dir/links.txt"
  sleep 0.3
  screenshot "switched-$state"
done
grep -q "PipeWire: Could not start" "$log" && fail "the log tells of a failed start"
# Each rebuilt window is the one painted for the stream from then on.
[ "$(grep -c "PipeWire: following the rebuilt window" "$log")" = 2 ] || fail "the stream did not follow each rebuilt window"
grep -c 'stream announced as "Tonarium"' "$log" | grep -qx 1 || fail "the stream was announced more than once"
quit_app
echo "live output link: ok"
