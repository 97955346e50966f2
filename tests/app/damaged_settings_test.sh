#!/usr/bin/env bash
# Starts Tonarium over damaged copies of the files it writes and reads back: Tonarium.settings and
# the working layout, layout.xml, each nested 30,000 elements deep, a FIFO, larger than the
# reader takes, cut at half its length, random bytes, or a folder; a settings file of 50,000
# keys; a layout of 50,000 unknown elements; and a web page as the layout. Each time the window
# paints its first frame as soon as over intact files (figures in start-times.txt), SIGINT ends
# the application cleanly, and a file it could not read is found beside it after the quit, byte
# for byte, as <name>.bad, with a log line saying so, while the file in its place reads again. A
# folder is left where it is, and 50,000 keys or elements are read and kept.
# A temporary file that a killed save left beside the settings is gone after the next save.
#   damaged_settings_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin damaged-settings "$2" "$@"
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures
layouts=$(cd "$(dirname "$0")/../../resources/layouts" && pwd)
: >"$out_dir/start-times.txt"

# damage <kind> <path> <intact copy>: puts a file of that kind at the path, from the intact one
# where it is cut.
damage() {
  case "$1" in
    deep)
      /usr/bin/python3 -c '
import sys
root = "PROPERTIES" if sys.argv[1].endswith(".settings") else "TonariumLayout"
open(sys.argv[1], "w").write("<%s>%s%s</%s>" % (root, "<a>" * 30000, "</a>" * 30000, root))' "$2" ;;
    fifo) mkfifo "$2" ;;
    huge) truncate -s 65M "$2" ;; # past the bound of every file the application reads back
    cut) head -c $(($(stat -c %s "$3") / 2)) "$3" >"$2" ;;
    random) /usr/bin/python3 -c 'import random, sys; open(sys.argv[1], "wb").write(random.Random(7).randbytes(4096))' "$2" ;;
    folder) mkdir "$2" && echo "the user's" >"$2/inside.txt" ;;
    elements)
      /usr/bin/python3 -c '
import sys
text = open(sys.argv[2]).read().replace("</TonariumLayout>", "".join("  <Unknown n=\"%d\"/>\n" % i for i in range(50000)) + "</TonariumLayout>")
open(sys.argv[1], "w").write(text)' "$2" "$3" ;;
    html) printf '<html lang="en"><head><title>layout</title></head>\n<body><p>Saved over it.</p></body></html>\n' >"$2" ;;
    keys)
      /usr/bin/python3 -c '
import sys
rows = "".join("  <VALUE name=\"key%d\" val=\"%d\"/>\n" % (i, i) for i in range(50000))
open(sys.argv[1], "w").write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n%s</PROPERTIES>\n" % rows)' "$2" ;;
  esac
}

# start_timed <case>: the application started and painted, and the seconds from its launch to the
# first frame in start-times.txt and in painted_after.
start_timed() {
  local began
  began=$(date +%s.%N)
  start_until_painted "$app_dir"
  painted_after=$(echo "$(date +%s.%N) - $began" | bc)
  printf '%-8s first frame within %.1f s of the launch\n' "$1" "$painted_after" >>"$out_dir/start-times.txt"
}

# expect_kept <path> <copy of what was there> <log topic>: after the quit, what the application
# could not read is beside the path as <name>.bad, as it was (a FIFO still a FIFO), the log says so,
# and the path holds a file that was written in its place.
expect_kept() {
  local bad="$1.bad"
  if [ -p "$2" ]; then
    [ -p "$bad" ] || fail "the FIFO at $1 was not kept as $bad"
  else
    cmp -s "$2" "$bad" || fail "$bad is not, byte for byte, what was at $1"
  fi
  grep -qF "$3: $1 could not be read (" "$log" || fail "the log does not say that $1 could not be read"
  grep -qF "kept it as $(basename "$bad")" "$log" || fail "the log does not say where $1 was kept"
  [ -f "$1" ] && [ ! -L "$1" ] || fail "no file was written in place of $1"
}

# expect_folder_left <path>: a folder at the path is there after the quit with what it held, and
# the log says it was left alone.
expect_folder_left() {
  [ "$(cat "$1/inside.txt" 2>/dev/null)" = "the user's" ] || fail "the folder at $1 was not left as it was"
  [ ! -e "$1.bad" ] || fail "the folder at $1 was moved aside"
  grep -qF "$1 is a folder" "$log" || fail "the log does not say that $1 is a folder"
}

start_jack

# Over intact files first: the time every other start is measured against. Beside the settings,
# a save killed an hour ago left its temporary file.
use_home intact
stale="$XDG_CONFIG_HOME/Tonarium_temp1a2b3c4d.settings"
head -c 12500000 /dev/zero >"$stale"
touch -d '1 hour ago' "$stale"
cp "$fixtures/Tonarium.settings" "$XDG_CONFIG_HOME/Tonarium.settings"
start_timed intact
baseline=$painted_after
quit_app
[ ! -e "$stale" ] || fail "the temporary file a killed save left is still beside the settings"
grep -qF "files: removed $(basename "$stale")" "$log" || fail "the removal of the stale temporary file is not in the log"

# A loaded machine may take a few seconds longer over one start than over another; a file read in
# time that grows with the square of its size, or that holds the start up, takes far longer.
allowed=$(echo "($baseline + 8) * ${TONARIUM_TEST_SLOWDOWN:-1}" | bc)

for kind in deep fifo huge cut random folder keys elements html; do
  use_home "$kind"
  settings="$XDG_CONFIG_HOME/Tonarium.settings"
  layout="$XDG_CONFIG_HOME/Tonarium/layout.xml"
  case "$kind" in
    elements | html) cp "$fixtures/Tonarium.settings" "$settings" ;; # the layout alone
    *) damage "$kind" "$settings" "$fixtures/Tonarium.settings" ;;
  esac
  [ "$kind" = keys ] || damage "$kind" "$layout" "$layouts/WideLayout.xml"
  # What was there, kept to compare (a FIFO stands for itself; no reader may open it).
  mkdir -p "$work/$kind-before"
  for file in "$settings" "$layout"; do
    [ -p "$file" ] && mkfifo "$work/$kind-before/$(basename "$file")"
    [ -f "$file" ] && cp "$file" "$work/$kind-before/"
  done

  start_timed "$kind"
  [ "$(echo "$painted_after > $allowed" | bc)" = 0 ] \
    || fail "over the $kind files the first frame came $painted_after s after the launch (intact: $baseline s)"
  quit_app
  cp "$log" "$out_dir/Tonarium-$kind.log"

  case "$kind" in
    folder)
      expect_folder_left "$settings"
      expect_folder_left "$layout" ;;
    keys)
      [ ! -e "$settings.bad" ] || fail "the settings file of 50,000 keys was set aside"
      [ "$(grep -c '<VALUE name="key' "$settings")" = 50000 ] || fail "the keys of the settings file were not kept" ;;
    elements)
      # Opened as it is (what it holds is carried into the next save) and left as it was.
      [ ! -e "$layout.bad" ] || fail "the layout of 50,000 unknown elements was set aside"
      cmp -s "$work/$kind-before/layout.xml" "$layout" || fail "the layout of 50,000 unknown elements was not left as it was"
      grep -qF "Glow: layout has no glowMode; 4 legacy value(s)" "$log" || fail "the layout of 50,000 unknown elements was not opened" ;;
    html)
      expect_kept "$layout" "$work/$kind-before/layout.xml" layout
      [ ! -e "$settings.bad" ] || fail "the intact settings were set aside" ;;
    *)
      expect_kept "$settings" "$work/$kind-before/Tonarium.settings" settings
      expect_kept "$layout" "$work/$kind-before/layout.xml" layout ;;
  esac
done

cat "$out_dir/start-times.txt"
echo "damaged-settings: ok"
