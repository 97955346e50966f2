#!/usr/bin/env bash
# Font folders that hung the start: a pipe named as a font file and a link back to its own folder
# in ~/.fonts, and beside them in ~/.local/share/fonts a damaged copy of DejaVu Sans and a
# collection of 1024 faces. The window paints its first frame in the usual time, the installed
# fonts are read all the same (the damaged copy and the collection left out, named in the log)
# and SIGINT ends the application cleanly.
#   font_folder_test.sh <app folder> <output folder>
set -euo pipefail
. "$(dirname "$0")/lib.sh"

app_dir=$1
app_begin font_folder "$2" "$@"

mkdir -p "$HOME/.fonts" "$HOME/.local/share/fonts"
mkfifo "$HOME/.fonts/pipe.ttf"
ln -s . "$HOME/.fonts/loop"
/usr/bin/python3 - "$HOME/.local/share/fonts" <<'PY'
import struct, sys
font = bytearray(open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb").read())
tables = {}
for i in range(struct.unpack(">H", font[4:6])[0]):
    tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
    tables[tag] = (offset, length)
# The collection: 1024 faces, each the same copy of the file's tables, under an extension JUCE reads.
count = 1024
header = 12 + 4 * count
collection = bytearray(b"ttcf" + struct.pack(">II", 0x10000, count) + struct.pack(">I", header) * count) + font
for i in range(len(tables)):
    at = header + 12 + 16 * i + 8
    collection[at:at + 4] = struct.pack(">I", struct.unpack(">I", collection[at:at + 4])[0] + header)
open(sys.argv[1] + "/Many.ttf", "wb").write(collection)
# The damaged copy: every glyph's offset past the outlines.
offset, length = tables[b"loca"]
font[offset + 4:offset + length] = struct.pack(">I", 0x7ffffff0) * ((length - 4) // 4)
open(sys.argv[1] + "/DejaVuSans.ttf", "wb").write(font)
PY

start_jack
start_and_find_keys "$app_dir"
grep -q "fonts: left out $HOME/.local/share/fonts/Many.ttf: 1024 faces" "$log" || fail "the collection of 1024 faces was not left out"
grep -q "fonts: left out $HOME/.local/share/fonts/DejaVuSans.ttf: damaged" "$log" || fail "the damaged copy was not left out"
grep -q "pipe.ttf" "$log" && fail "the pipe was taken for a font file"
quit_app
echo "font folder: ok (screenshots: $out_dir)"
