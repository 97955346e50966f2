#!/usr/bin/env bash
# Starts Tonarium on a home that is full to it: no file it writes may grow past a size below that of
# its preferences and its working layout (RLIMIT_FSIZE, with SIGXFSZ ignored, as the writes of a
# full disk fail). A start, theme changes in the options and a quit lose nothing: every file of its
# configuration folders is afterwards, byte for byte, what it was; the log names the saves that
# failed and the window says so. A start with room again reads every file as it was.
#   full_home_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin full-home "$2" "$@"
limit_kib=12

# config_sums: a checksum line for every file of the configuration folders but the time of the last
# crash-report scan, which each start writes anew (a few bytes, below any limit).
config_sums() {
  (cd "$XDG_CONFIG_HOME" && find . -type f ! -name crash-scan.dat -print0 | sort -z | xargs -0 sha256sum)
}

# expect_unchanged <when>: every file of the configuration folders that was there before the start
# is there, byte for byte as it was (a new marker, such as that of unsaved preset changes, loses
# nothing).
expect_unchanged() {
  local changed
  changed=$(cd "$XDG_CONFIG_HOME" && echo "$before" | sha256sum --check --quiet 2>&1) \
    || fail "$1 changed files of the full home: $(echo "$changed" | tr '\n' ' ')"
}

start_jack
use_ui_map
use_home full

# A first start with room makes every file; the preferences then get 400 chord definitions, the
# working layout 300 more widgets and the settings 400 more values, each file larger than the
# limit, and a second start with room saves them in the form the application writes.
start_until_painted "$app_dir"
quit_app
prefs="$XDG_CONFIG_HOME/Tonarium/prefs.xml"
layout="$XDG_CONFIG_HOME/Tonarium/layout.xml"
/usr/bin/python3 - "$prefs" "$layout" "$XDG_CONFIG_HOME/Tonarium.settings" <<'PY'
import re, sys
prefs, layout, settings = sys.argv[1:]
text = open(settings, encoding="utf-8").read()
values = "".join('  <VALUE name="kept%d" val="a value of the user\'s, %d"/>\r\n' % (i, i) for i in range(400))
open(settings, "w", encoding="utf-8", newline="").write(text.replace("</PROPERTIES>", values + "</PROPERTIES>"))
text = re.sub(r"<ChordDefinitions>.*?</ChordDefinitions>\s*|<ChordDefinitions/>\s*", "", open(prefs, encoding="utf-8").read(), flags=re.S)
if "</TonariumPrefs>" not in text: # a root without children closes itself
    text = re.sub(r"/>\s*$", ">\r\n</TonariumPrefs>\r\n", text)
rows = "".join('<Def id="def-%d" mask="%d" root="0" quality="maj" intervals="0,4,7" slash="1" on="1" session="0"/>\r\n' % (i, 0x91 + 2 * i) for i in range(400))
open(prefs, "w", encoding="utf-8", newline="").write(text.replace("</TonariumPrefs>", "<ChordDefinitions>\r\n" + rows + "</ChordDefinitions>\r\n</TonariumPrefs>"))
badges = "".join('<Widget type="keyBadge" gx="%d.0" gy="%d.0" gw="1.0" gh="1.0" font="" glow="0"/>\r\n' % (i % 12, i // 12 % 8) for i in range(300))
text = open(layout, encoding="utf-8").read()
open(layout, "w", encoding="utf-8", newline="").write(text[:text.rindex("</TonariumLayout>")] + badges + "</TonariumLayout>\r\n")
PY
: >"$log"
start_until_painted "$app_dir"
quit_app
for file in "$prefs" "$layout" "$XDG_CONFIG_HOME/Tonarium.settings"; do
  [ "$(stat -c %s "$file")" -gt $((limit_kib * 1024)) ] || fail "$file is too small to be cut ($(stat -c %s "$file") bytes)"
done
: >"$log" # the log, too, may not grow past the limit

# The application as a full disk would have it: started through a shell that ignores SIGXFSZ and
# limits the size of every file it writes, then becomes the application.
limited="$work/limited"
mkdir -p "$limited"
printf '#!/bin/bash\ntrap "" XFSZ\nulimit -f %s\nexec "%s/Tonarium" "$@"\n' "$limit_kib" "$app_dir" >"$limited/Tonarium"
chmod +x "$limited/Tonarium"

before=$(config_sums)
start_until_painted "$limited"
expect_unchanged "the start"
if grep -q "could not save" "$log"; then
  fail "the start saved a file whose content had not changed: $(grep "could not save" "$log")"
fi

click_on settingsButton
wait_for 5 xdotool search --onlyvisible --name '^Options$' >/dev/null || fail "the settings button did not open the options window"
click_on optionsSearch
xdotool key ctrl+a BackSpace
xdotool type --delay 30 light
xdotool key Return
click_on optionsTheme.1
wait_for 10 grep -qF "layout: could not save $layout (" "$log" || fail "the log does not say that the layout could not be saved"
wait_for 5 grep -qP '^toast\t0\t0\t0\t0\tCould not save \S+ \(.+\); the previous file is kept$' "$ui_map" \
  || fail "the window does not say that a save failed (map: $(grep '^toast' "$ui_map" | tr '\t' ' '))"
# Switched back and forth while the home stays full: the failures are logged, not said again.
click_on optionsTheme.0
click_on optionsTheme.1
click_on optionsDone
# The toast shows while the application is active: with no window manager to hand the main
# window the focus once the options close, the script does.
xdotool windowfocus "$(xdotool search --onlyvisible --name '^Tonarium$' | head -1)"
window_geometry
read -r amber _ <<<"$(toast_shot full-home-warning)"
[ "$amber" -ge 20 ] || fail "the toast that says so carries no warning mark"
sleep 1
expect_unchanged "the theme changes"
quit_app
cp "$log" "$out_dir/Tonarium-full.log"
expect_unchanged "the quit"
[ "$(grep -c "layout: could not save $layout (" "$log")" -ge 2 ] || fail "the log names fewer failed saves of the layout than there were theme changes apart"
if ls -A "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/Tonarium" | grep -q '_temp'; then
  fail "a temporary file of a failed save was left"
fi

# With room again, everything reads as it was.
: >"$log"
start_until_painted "$app_dir"
if ls "$XDG_CONFIG_HOME"/Tonarium/*.bad "$XDG_CONFIG_HOME"/*.bad 2>/dev/null; then
  fail "a file the full home kept could not be read"
fi
[ "$(grep -c '<Def ' "$prefs")" = 400 ] || fail "the chord definitions were not kept"
quit_app

echo "full-home: ok"
