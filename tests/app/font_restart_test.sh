#!/usr/bin/env bash
# Fonts chosen before a restart, an installed family (a copy of DejaVu Sans under a name of its
# own in ~/.fonts) for the interface and for the staff, whose key label ("Key: C") is the key badge
# of the first layout, are measured once they arrive, after the first frame: the top bar's
# controls are as wide as their text in that family, none overlapping another, and the key label
# is drawn in it, as is a key badge widget given it (beside one given the embedded face it
# otherwise draws in). The window laid out again by hand (made a pixel narrower and given its size
# back) changes nothing, and both differ from the first start in the embedded faces. Keeps the
# pictures (start-embedded, restart, laid-out-again) and the staff and badges cut from each.
#   font_restart_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin font_restart "$2" "$@"
family="Zyxwvu Sans"

mkdir -p "$HOME/.fonts"
/usr/bin/python3 - "$HOME/.fonts/ZyxwvuSans.ttf" <<'PY'
import sys
font = open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb").read()
for old, new in ((b"DejaVu Sans", b"Zyxwvu Sans"), (b"DejaVuSans", b"ZyxwvuSans")):
    font = font.replace(old, new).replace(old.decode().encode("utf-16-be"), new.decode().encode("utf-16-be"))
open(sys.argv[1], "wb").write(font)
PY

# top_bar <file>: the top bar's controls of the map, one "name x y width height" a line, sorted.
top_bar() {
  awk -F '\t' '$1 ~ /^(sourceSelector|pluginModeSelector|instrumentButton|pluginButton|midiSourceButton|audioOutputButton|fileButton|layoutButton|saveButton|editButton|settingsButton|fullScreenButton|focusButton)(\.[0-9]+)?$/ { print $1, $2, $3, $4, $5 }' "$1" | sort
}

# overlapping <file>: the pairs of top-level controls of the bar (segments left out) that overlap.
overlapping() {
  top_bar "$1" | awk '$1 !~ /\./ { n[NR] = $1; x[NR] = $2; y[NR] = $3; w[NR] = $4; h[NR] = $5 }
    END { for (i in n) for (j in n) if (n[i] < n[j] && x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i]) print n[i] " and " n[j] }'
}

# badge_cut <name>: the staff, whose key label ("Key: C") is the badge of the first layout, cut
# from <name>.png as <name>-badge.png.
badge_cut() {
  local box
  box=$(ui_box widget.musicStaff)
  [ -n "$box" ] || fail "no staff on the canvas (map: $(cut -f1 "$ui_map" | tr "\n" " "))"
  set -- "$1" $box
  convert "$out_dir/$1.png" -crop "${4}x${5}+${2}+${3}" +repage "$out_dir/$1-badge.png"
}

# key_badges_cut <name>: the two key badges, left to right, cut from <name>.png as
# <name>-key-badge-family.png and <name>-key-badge-embedded.png.
key_badges_cut() {
  local shot=$1 boxes which=family x y w h
  boxes=$(awk -F '\t' '$1 == "widget.keyBadge" { print $2, $3, $4, $5 }' "$ui_map" | sort -n)
  [ "$(echo "$boxes" | wc -l)" -eq 2 ] || fail "not two key badges on the canvas: $boxes"
  while read -r x y w h; do
    convert "$out_dir/$shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$out_dir/$shot-key-badge-$which.png"
    which=embedded
  done <<<"$boxes"
}

# settled_map <copy>: the control map once it has stayed the same for a second, copied.
settled_map() {
  local last="" now
  for _ in $(seq 50); do
    sleep 0.2
    now=$(cat "$ui_map")
    [ "$now" = "$last" ] && sleep 0.8 && [ "$(cat "$ui_map")" = "$now" ] && break
    last=$now
  done
  cp "$ui_map" "$1"
}

use_ui_map
start_jack

# The first start, in the embedded faces.
start_until_painted "$app_dir"
window_geometry_as_mapped
settled_map "$work/embedded.txt"
screenshot start-embedded
badge_cut start-embedded
quit_app
mv "$out_dir/Tonarium.log" "$out_dir/Tonarium-first-start.log"
rm "$log" # the next start's teardown is counted in a log of its own

# The family chosen for the interface and for the staff, as the options and the inspector save them.
/usr/bin/python3 - "$XDG_CONFIG_HOME/Tonarium" "$family" <<'PY'
import sys, xml.etree.ElementTree as ET
folder, family = sys.argv[1:]
prefs = ET.parse(folder + "/prefs.xml")
prefs.getroot().set("globalFont", family)
prefs.write(folder + "/prefs.xml", xml_declaration=True, encoding="UTF-8")
layout = ET.parse(folder + "/layout.xml")
staves = [w for w in layout.getroot().iter("Widget") if w.get("type") == "musicStaff"]
if not staves:
    sys.exit("no staff in the saved layout")
for staff in staves:
    staff.set("font", family)
# Two key badges of one size, one in the family and one in the embedded face it otherwise draws in.
for kind, gx, font in (("keyBadge", "0", family), ("keyBadge", "10", "IBM Plex Mono")):
    ET.SubElement(staves[0].getparent() if hasattr(staves[0], "getparent") else layout.getroot().find(".//Widget/.."), "Widget",
                  type=kind, gx=gx, gy="0", gw="2", gh="1", font=font, uid="badge" + gx)
layout.write(folder + "/layout.xml", xml_declaration=True, encoding="UTF-8")
PY

start_until_painted "$app_dir"
window_geometry_as_mapped
settled_map "$work/restart.txt"
screenshot restart
badge_cut restart
key_badges_cut restart

xdotool windowsize "$WINDOW" $((WIDTH - 1)) "$HEIGHT"
wait_for 5 sh -c '[ "$(awk -F "\t" "\$1 == \"window\" { print \$4 }" "$0")" = "$1" ]' "$ui_map" $((WIDTH - 1)) \
  || fail "the window did not take the narrower size"
xdotool windowsize "$WINDOW" "$WIDTH" "$HEIGHT"
window_geometry_as_mapped
settled_map "$work/again.txt"
screenshot laid-out-again
badge_cut laid-out-again
key_badges_cut laid-out-again

top_bar "$work/restart.txt" >"$out_dir/top-bar-restart.txt"
top_bar "$work/again.txt" >"$out_dir/top-bar-laid-out-again.txt"
top_bar "$work/embedded.txt" >"$out_dir/top-bar-embedded.txt"
[ -s "$out_dir/top-bar-restart.txt" ] || fail "no top bar controls in the map"
diff "$out_dir/top-bar-restart.txt" "$out_dir/top-bar-laid-out-again.txt" >"$out_dir/top-bar-difference.txt" \
  || fail "the top bar was measured in another face at the restart: $(tr '\n' ';' <"$out_dir/top-bar-difference.txt")"
cmp -s "$out_dir/top-bar-restart.txt" "$out_dir/top-bar-embedded.txt" \
  && fail "the top bar is laid out as in the embedded faces: the chosen family was not measured"
[ -z "$(overlapping "$work/restart.txt")" ] || fail "top bar controls overlap: $(overlapping "$work/restart.txt" | tr '\n' ';')"

pixels=$(compare -metric AE "$out_dir/restart-badge.png" "$out_dir/laid-out-again-badge.png" null: 2>&1 || true)
[ "$pixels" = 0 ] || fail "the key badge at the restart differs in $pixels pixels from the one laid out again"
pixels=$(compare -metric AE "$out_dir/restart-badge.png" "$out_dir/start-embedded-badge.png" null: 2>&1 || true)
[ "$pixels" != 0 ] || fail "the key badge is drawn as in the embedded face"
pixels=$(compare -metric AE "$out_dir/restart-key-badge-family.png" "$out_dir/laid-out-again-key-badge-family.png" null: 2>&1 || true)
[ "$pixels" = 0 ] || fail "the key badge widget at the restart differs in $pixels pixels from the one laid out again"
pixels=$(compare -metric AE "$out_dir/restart-key-badge-family.png" "$out_dir/restart-key-badge-embedded.png" null: 2>&1 || true)
[ "$pixels" != 0 ] || fail "the key badge widget given the family is drawn as the one in the embedded face"
quit_app
echo "font restart: ok (screenshots: $out_dir)"
