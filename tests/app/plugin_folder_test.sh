#!/usr/bin/env bash
# A plug-in folder that hung or aborted the first start: in ~/.vst3 copies of the test instrument
# whose moduleinfo.json is a pipe, a link to /dev/zero and 5 MB of text, a pipe named like a
# bundle, and two links back to ~/.vst3 itself. The window paints its first frame in the usual
# time, the first start's scan finds the three copies, the log names what it passed over, the
# window keeps painting and SIGINT ends the application cleanly.
#   plugin_folder_test.sh <app folder> <test instrument bundle> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1 fixture=$2
app_begin plugin-folder "$3" "$@"

folder="$HOME/.vst3"
for kind in pipe zero big; do
  mkdir -p "$folder/$kind"
  cp -r "$fixture" "$folder/$kind/"
  info="$folder/$kind/$(basename "$fixture")/Contents/Resources/moduleinfo.json"
  mkdir -p "$(dirname "$info")"
  rm -f "$info"
done
bundle=$(basename "$fixture")
mkfifo "$folder/pipe/$bundle/Contents/Resources/moduleinfo.json"
ln -s /dev/zero "$folder/zero/$bundle/Contents/Resources/moduleinfo.json"
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "w").write("{ \"Sub Categories\": [ \"Fx\" ] }" + " " * (5 << 20))' \
  "$folder/big/$bundle/Contents/Resources/moduleinfo.json"
mkfifo "$folder/Pipe.vst3"
ln -s "$folder" "$folder/back1"
ln -s "$folder" "$folder/back2"

start_jack
start_and_find_keys "$app_dir"
wait_for 60 grep -q "Scan finished in " "$log" || fail "the first start's scan did not finish"
grep -q "Scan started (fast): 3 to load, 0 cached, 0 skipped as non-instruments" "$log" || fail "the scan did not take the three copies"
grep -q " 3/3 processed, 0 failed, 1 instruments available" "$log" || fail "the three copies were not all scanned"
for skipped in \
  "$folder/pipe/$bundle/Contents/Resources/moduleinfo.json -- not a readable regular file" \
  "$folder/zero/$bundle/Contents/Resources/moduleinfo.json -- not a readable regular file" \
  "$folder/big/$bundle/Contents/Resources/moduleinfo.json -- larger than 4194304 bytes" \
  "$folder/Pipe.vst3 -- neither a folder nor a regular file" \
  "$folder/back1 -- a folder already looked through" \
  "$folder/back2 -- a folder already looked through"; do
  grep -qF "Scan: skipped $skipped" "$log" || fail "the log does not name what was passed over: $skipped"
done

# The window goes on painting after the scan.
screenshot after-scan
kill -0 "$app_pid" 2>/dev/null || fail "the application died after the scan"
quit_app
echo "plugin folder: ok (screenshots: $out_dir)"
