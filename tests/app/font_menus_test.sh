#!/usr/bin/env bash
# The font menus offer the installed fonts, which the application reads after its first frame: a
# family installed in the home's ~/.fonts (a copy of DejaVu Sans under a name of its own) is an
# item of the options' interface font menu and of the widget inspector's font menu, and chosen
# before (saved in the preferences) it is the name the interface font box shows. Keeps a picture
# of each open menu.
#   font_menus_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin font_menus "$2" "$@"
family="Zyxwvu Sans" # as long as "DejaVu Sans", which it replaces in the copy

mkdir -p "$HOME/.fonts" "$XDG_CONFIG_HOME/Tonarium"
/usr/bin/python3 - "$HOME/.fonts/ZyxwvuSans.ttf" <<'PY'
import sys
font = open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb").read()
for old, new in ((b"DejaVu Sans", b"Zyxwvu Sans"), (b"DejaVuSans", b"ZyxwvuSans")):
    font = font.replace(old, new).replace(old.decode().encode("utf-16-be"), new.decode().encode("utf-16-be"))
open(sys.argv[1], "wb").write(font)
PY
printf '<?xml version="1.0" encoding="UTF-8"?>\n<TonariumPrefs globalFont="%s"/>\n' "$family" >"$XDG_CONFIG_HOME/Tonarium/prefs.xml"

# menu_offers <step>: the open menu holds the family as an item; a picture of it, then Escape
# closes it.
menu_offers() {
  wait_for 5 menu_open || fail "($1) the menu did not open"
  grep -q "^menuItem.*	$family\$" "$ui_map" \
    || fail "($1) the menu does not offer $family (items: $(grep '^menuItem' "$ui_map" | cut -f6 | tr '\n' ';'))"
  screenshot "$1-menu"
  xdotool key Escape
  wait_for 5 sh -c '! grep -q "^menuItem" "$0"' "$ui_map" || fail "($1) Escape did not close the menu"
}

use_ui_map
start_jack
start_until_painted "$app_dir"
grep -q "fonts: read" "$log" || fail "the installed fonts were not read"

open_options_at "Interface font"
wait_for 5 ui_has optionsInterfaceFont || fail "the interface font box is not on the page"
wait_for 5 ui_text_is optionsInterfaceFont "$family" \
  || fail "the interface font box reads '$(awk -F '\t' '$1 == "optionsInterfaceFont" { print $6 }' "$ui_map")', not the saved $family"
screenshot options-font
click_on optionsInterfaceFont
menu_offers options
click_on optionsDone
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Options$" >/dev/null' || fail "Done did not close the options"

# The inspector of the first widget, through edit mode and the selected widget's gear.
click_on editButton
widget=$(awk -F '\t' '$1 ~ /^widget\./ && $4 >= 120 && $5 >= 80 { print $1; exit }' "$ui_map")
[ -n "$widget" ] || fail "no widget large enough for its gear"
click_on "$widget"
click_on "widgetGear.${widget#widget.}"
wait_for 5 ui_has inspectorFont || fail "the inspector did not show its font box"
screenshot inspector
click_on inspectorFont
menu_offers inspector
quit_app
echo "font menus: ok (screenshots: $out_dir)"
