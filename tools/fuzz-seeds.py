#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/seeds/<target>) and the regression inputs
(fuzz/regressions/<target>): small valid inputs of each kind, and minimised forms of the hostile
inputs that once crashed, hung or exhausted memory. Run it again after changing it; the output
is deterministic and committed. An argument writes them to another folder instead of fuzz/ (the
test fuzz_seeds_current does, to check that what is committed is what the script writes)."""

import io
import math
import pathlib
import re
import shutil
import struct
import sys
import wave
import zlib

REPO = pathlib.Path(__file__).resolve().parent.parent
ROOT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else REPO / "fuzz"
# An exponent of 13 digits: JUCE's number reader overflows an int on it.
HUGE_EXPONENT = b"1e9999999999999"
# The widget types in catalogue order: the widget_settings target picks one by its first byte.
WIDGET_TYPES = ["keyboard", "pianoRoll", "chordName", "circleOfFifths", "notePills", "chromaticStrip", "keyBadge",
                "musicStaff", "padGrid", "metronome", "beatBar", "spectrum", "spectrogram", "oscilloscope", "waveform",
                "vuMeter", "loudness", "stereometer", "camera"]
SEPARATOR = b"\n--sample--\n"


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks, declared=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if declared is None else declared) + body


def fmt(channels=1, rate=44100, bits=16, tag=1, extra=b"", per_second=None):
    align = (channels * bits // 8) & 0xffff
    per_second = (rate * align) & 0xffffffff if per_second is None else per_second
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, per_second, align, bits) + extra)


def pcm_wav(frames=64, channels=1):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", (i * 997) % 20000 - 10000) for i in range(frames * channels)))
    return out.getvalue()


def smpl(loops):
    body = struct.pack("<9I", 0, 0, 22675, 60, 0, 0, 0, len(loops), 0)
    return chunk(b"smpl", body + b"".join(struct.pack("<6I", 0, 0, s, e, 0, 0) for s, e in loops))


def aiff(frames=32, extra=b""):
    rate = b"\x40\x0e\xac\x44" + b"\0" * 6  # 44100 as an 80-bit float
    comm = struct.pack(">hIh", 1, frames, 16) + rate
    ssnd = struct.pack(">II", 0, 0) + b"\0\1" * frames
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd + extra
    return b"FORM" + struct.pack(">I", len(body)) + body


def smf(tracks, fmt_type=1, division=96):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt_type, len(tracks), division)
    for events in tracks:
        out += b"MTrk" + struct.pack(">I", len(events)) + events
    return out


def chunk_png(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))


# A 1 x 1 grey baseline JPEG, as a common encoder writes it.
TINY_JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432"
    "ffc0000b080001000101011100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f00d2cf20ffd9")


def jpeg_segment(marker, body):
    return bytes([0xff, marker]) + struct.pack(">H", len(body) + 2) + body


def mjpeg(components=1, scan_data=b"\0", after_scan=b"", side=None):
    """A Motion-JPEG frame as cameras send them: no Huffman tables (the decoder's standard ones),
    8 x 8 grey (or `side` x `side`) or 16 x 16 colour in 4:2:0, all-one quantisation tables."""
    tables = b"".join(bytes([t]) + b"\1" * 64 for t in range(min(components, 2)))
    if components == 1:
        frame, scan = struct.pack(">BHHB", 8, side or 8, side or 8, 1) + b"\1\x11\0", b"\1\1\0"
    else:
        frame = struct.pack(">BHHB", 8, 16, 16, 3) + b"\1\x22\0\2\x11\1\3\x11\1"
        scan = b"\3\1\0\2\x11\3\x11"
    return (b"\xff\xd8" + jpeg_segment(0xdb, tables) + jpeg_segment(0xc0, frame)
            + jpeg_segment(0xda, scan + b"\0\x3f\0") + scan_data + after_scan + b"\xff\xd9")


def tap_samples(pairs, per_tick=255):
    """Input of the analyser_tap target: (frames per tick - 16) / 4, then float pairs (left, right)."""
    return bytes([per_tick]) + b"".join(struct.pack("<ff", left, right) for left, right in pairs)


def tap_sine(frames, amplitude=0.5):
    return [(amplitude * math.sin(i * 0.13), amplitude * math.cos(i * 0.13)) for i in range(frames)]


def session_block(xml):
    text = xml + b"\0"
    return struct.pack("<II", 0x21324356, len(text) - 1) + text


def huge_numbers(xml):
    """Every number in the text's attributes, gradient stops and lists, as a 13-digit exponent
    (the XML declaration's version kept)."""
    declaration, rest = xml.split(b"?>", 1) if xml.startswith(b"<?xml") else (None, xml)
    rest = re.sub(rb'(?<=["=,:])-?[0-9]+(\.[0-9]+)?(?=["\s,:])', HUGE_EXPONENT, rest)
    return rest if declaration is None else declaration + b"?>" + rest


def widget_elements():
    """Per widget type, one Widget element holding every attribute that type has in the built-in
    layouts and the saved-layout fixtures (the last value wins), so each reader meets its names."""
    merged = {}
    files = sorted((REPO / "resources/layouts").glob("*.xml")) + sorted((REPO / "tests/window/fixtures").glob("saved-*.xml"))
    for file in files:
        for element in re.findall(rb"<[Ww]idget\s[^>]*>", file.read_bytes()):
            attributes = dict(re.findall(rb'([A-Za-z_][A-Za-z0-9_]*)="([^"]*)"', element))
            merged.setdefault(attributes.get(b"type", b""), {}).update(attributes)
    for index, name in enumerate(WIDGET_TYPES):
        attributes = merged.get(name.encode(), {b"type": name.encode(), b"gx": b"1.5", b"glowAmount": b"0.5"})
        text = b"<Widget " + b" ".join(k + b'="' + v + b'"' for k, v in attributes.items()) + b"/>"
        yield index, name, text


def write(kind, name, target, data):
    folder = ROOT / kind / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def seeds():
    song = b"\x00\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\x90\x40\x40\x60\x80\x40\x00\x00\xff\x2f\x00"
    write("seeds", "type0.mid", "midi_file", smf([song], fmt_type=0))
    write("seeds", "type1.mid", "midi_file", smf([b"\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x2f\x00", song]))

    definition = b"<control> default_path=\n<global> ampeg_release=0.3\n<group> lokey=0 hikey=127\n<region> sample=s.wav pitch_keycenter=60 loop_mode=loop_continuous\n"
    write("seeds", "plain.sfz", "sfz_text", definition)
    write("seeds", "keys.sfz", "sfz_text", b"// comment\n<region> sample=a.wav key=c4 lovel=1 hivel=64 $x=1\n<region> sample=b.wav key=d#4 amp_veltrack=50\n")

    write("seeds", "wav", "sfz_pack", definition + SEPARATOR + pcm_wav())
    write("seeds", "wav-stereo", "sfz_pack", definition + SEPARATOR + pcm_wav(48, 2))
    write("seeds", "wav-loop", "sfz_pack", definition + SEPARATOR + riff(fmt(), smpl([(4, 40)]), chunk(b"data", b"\1\0" * 64)))
    write("seeds", "aiff", "sfz_pack", definition.replace(b"s.wav", b"s.aif") + SEPARATOR + aiff())

    write("seeds", "prefs.xml", "safe_xml", b'<?xml version="1.0"?>\n<PREFS a="1" b=\'x &amp; y\'><ROW key="c"/><!-- note --><T><![CDATA[<x>]]></T></PREFS>\n')
    write("seeds", "list.xml", "safe_xml", "<LIST><PLUGIN name=\"Synth \u00e9\" format=\"VST3\" uniqueId=\"1\"/></LIST>".encode())

    write("seeds", "event.json", "safe_json", '[{"event":"app_started","properties":{"n":[1,2.5,-3e4,true,null,"\\u00e9\\n"],"s":\'x\'}}]'.encode())
    write("seeds", "object.json", "safe_json", b'{"a": {"b": [ -0.5e-3, 12345678, "q\\"" ] }, "c": false}')

    golden = pathlib.Path(__file__).resolve().parent.parent / "tests/engine/fixtures/session-golden.xml"
    write("seeds", "golden", "session_block", session_block(golden.read_bytes().strip()))
    write("seeds", "small", "session_block", session_block(b'<TonariumState schemaVersion="1" metronomeOn="1"/>'))

    write("seeds", "request", "scan_messages", b"VST3\0/usr/lib/vst3/Synth.vst3\0\x10\x27\0\0")
    write("seeds", "reply", "scan_messages", b'<LIST><PLUGIN name="Synth" format="VST3" category="Instrument" manufacturer="M" version="1" file="/x.vst3" uniqueId="5" isInstrument="1" numInputs="0" numOutputs="2"/></LIST>')

    for layout in sorted((REPO / "resources/layouts").glob("*.xml")):
        write("seeds", layout.stem, "layout_file", layout.read_bytes())
    for index, name, element in widget_elements():
        write("seeds", name, "widget_settings", bytes([index]) + element)
    write("seeds", "golden", "prefs_file", (REPO / "tests/engine/fixtures/prefs-golden.xml").read_bytes())
    write("seeds", "gradients", "prefs_file", b'<TonariumPrefs accentPaint="0.0000:FFFF5B5B,0.5000:FFFF8A3D,1.0000:FFEAB308">'
          b'<Gradients><G name="a" stops="0.2500:FF000000,0.7500:80FFFFFF"/></Gradients></TonariumPrefs>')

    write("seeds", "earlier-release", "shell_settings", (REPO / "tests/app/fixtures/Tonarium.settings").read_bytes())
    write("seeds", "devices", "shell_settings", b'<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n'
          b'  <VALUE name="audioSetup">\r\n    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>\r\n  </VALUE>\r\n'
          b'  <VALUE name="windowX" val="240"/>\r\n  <VALUE name="windowY" val="-130"/>\r\n</PROPERTIES>\r\n')

    join_reply = b'{"topic":"realtime:lesson-AB12","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"}'
    notes = (b'{"topic":"realtime:lesson-AB12","event":"broadcast","payload":{"type":"broadcast","event":"n","payload":'
             b'{"v":1,"sid":"s1","seq":3,"t":1500.5,"ev":[[1490,144,60,100],[1495,176,64,127]],"held":[[60,100],[64,80]],"ped":127}},"ref":"4"}')
    ping = b'{"topic":"realtime:lesson-AB12","event":"broadcast","payload":{"type":"broadcast","event":"ping","payload":{"t0":12.5,"sid":"s1"}},"ref":"5"}'
    pong = b'{"topic":"realtime:lesson-AB12","event":"broadcast","payload":{"type":"broadcast","event":"pong","payload":{"t0":12.5,"sid":"s1"}},"ref":"6"}'
    # The keys as a browser's JSON writer sorts them, and spaces around a colon.
    notes_sorted = (b'{"event":"broadcast","payload":{"event":"n","payload":{"ev":[[1765432109870.5,144,64,90]],"held":[[64,90]],'
                    b'"ped":0,"seq":7,"sid" : "9f3a0c2b7e5d1a46","t":1765432109876.125,"v":1},"type":"broadcast"},"ref":null,'
                    b'"topic":"realtime:lesson-ABCDEF"}')
    # Presence as the service sends it: by key, one entry per socket; a socket's data may hold a "sid".
    presence_state = (b'{"event":"presence_state","payload":{"9f3a":{"metas":[{"phx_ref":"F1"},{"phx_ref":"F2","sid":"flood00"}]},'
                      b'"b2":{"metas":[{"phx_ref":"F3"}]}},"ref":null,"topic":"realtime:lesson-AB12"}')
    presence_diff = (b'{"event":"presence_diff","payload":{"joins":{"c3":{"metas":[{"phx_ref":"F4","phx_ref_prev":"F0"}]}},'
                     b'"leaves":{"9f3a":{"metas":[{"phx_ref":"F2","sid":"flood00"}]}}},"ref":null,"topic":"realtime:lesson-AB12"}')
    # Lists longer than any other frame may be: a socket that tracked 70 KB, nested and escaped,
    # beside the partner, and 1,100 sockets as the service lists them.
    heavy_entry = (b'"heavy":{"metas":[{"note":"' + b"x" * (70 * 1024) + b'\\\"}","deep":' + b"[" * 40 + b'"]}"' + b"]" * 40
                   + b',"phx_ref":"F5"}]}')
    presence_large_entry = (b'{"event":"presence_state","payload":{' + heavy_entry + b',"9f3a":{"metas":[{"phx_ref":"F6"}]}},'
                            b'"ref":null,"topic":"realtime:lesson-AB12"}')
    many = b",".join(b'"%032x":{"metas":[{"online_at":"2026-12-18T07:00:00.000Z","phx_ref":"F%d"}]}' % (i, i) for i in range(1100))
    presence_many = b'{"event":"presence_state","payload":{' + many + b'},"ref":null,"topic":"realtime:lesson-AB12"}'
    for name, frame in (("join-reply", join_reply), ("notes", notes), ("notes-keys-sorted", notes_sorted), ("ping", ping), ("pong", pong),
                        ("presence-state", presence_state), ("presence-diff", presence_diff),
                        ("presence-state-large-entry", presence_large_entry), ("presence-state-many", presence_many)):
        write("seeds", name, "lesson_frame", frame)

    # Records of the lesson_intake target: op, time step (u16), then per op its fields.
    def message(partner, seq, t, pedal, events, held):
        out = bytes([partner << 4]) + struct.pack("<Hqh", 25, seq, t) + bytes([pedal, len(events)])
        for back, status, d1, d2 in events:
            out += bytes([back, status, d1, d2])
        return out + bytes([len(held)]) + b"".join(bytes([n, v]) for n, v in held)
    steady = struct.pack("<h", 120) + b"".join(message(i % 3, i, 40 * i, 127 * (i % 2), [(5, 0x90, 60 + i % 12, 100)], [(60 + i % 12, 100)])
                                                 for i in range(40))
    write("seeds", "steady", "lesson_intake", steady + bytes([3]) + struct.pack("<H", 4000))

    pixel = b"\x89PNG\r\n\x1a\n" + chunk_png(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)) \
        + chunk_png(b"IDAT", zlib.compress(b"\0" + b"\xff\0\0\xff" * 2 + b"\0" + b"\0\xff\0\x80" * 2)) + chunk_png(b"IEND", b"")
    write("seeds", "tiny.png", "picture_file", pixel)
    write("seeds", "tiny.gif", "picture_file", b"GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
          b",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00;")
    write("seeds", "tiny.jpg", "picture_file", TINY_JPEG)

    write("seeds", "tiny.jpg", "camera_frame", TINY_JPEG)
    write("seeds", "grey.mjpg", "camera_frame", mjpeg())
    # Four luminance blocks and two chroma blocks, each a zero DC difference and an end of block.
    write("seeds", "colour.mjpg", "camera_frame", mjpeg(3, bytes.fromhex("28a28a00")))
    # 4 x 2 pixels of 4:2:2 in lines of 8 bytes (the first three bytes choose the size).
    write("seeds", "yuyv", "camera_frame", bytes([3, 1, 2]) + bytes([16, 128, 235, 128, 81, 90, 145, 240] * 2))

    write("seeds", "sine", "analyser_tap", tap_samples(tap_sine(1024)))
    write("seeds", "quiet-blocks", "analyser_tap", tap_samples(tap_sine(600, 1e-3) + [(1e-39, -1e-39)] * 64, per_tick=16))

    write("seeds", "rows.json", "http_body", b'[{"id":1,"room":"abc","peer":"t"}]')
    write("seeds", "error.json", "http_body", b'{"error":"not found","code":404}')
    write("seeds", "html", "http_body", b"<html><body>502 Bad Gateway</body></html>")


def regressions():
    # Text that is not UTF-8: a lone lead byte walked scanners past the end of the string.
    write("regressions", "lone-ff", "session_block", session_block(b"\xff"))
    write("regressions", "bad-tail", "session_block", session_block(b"<TonariumState a=\"\xe2\x82\"/>\xf0"))
    write("regressions", "lone-ff", "safe_xml", b"\xff")
    write("regressions", "cut-lead", "safe_xml", b"<a b='\xc3'><!--\xe2")
    write("regressions", "lone-ff", "scan_messages", b"\xff")
    # A UTF-8 byte-order mark and nothing else: JUCE's text decoding read one byte past it.
    for target in ("safe_xml", "layout_file", "prefs_file", "shell_settings", "sfz_text", "lesson_frame"):
        write("regressions", "bom-only", target, b"\xef\xbb\xbf")
    write("regressions", "bom-only", "widget_settings", b"\0\xef\xbb\xbf")
    write("regressions", "cut-lead", "http_body", b'{"error":"\xf0\x9f')

    # MIDI files whose declared lengths and counts promise more than they hold.
    write("regressions", "track-huge", "midi_file", b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96) + b"MTrk" + struct.pack(">I", 0xfffffff0) + b"\0\x90\x3c")
    write("regressions", "running-status", "midi_file", smf([b"\x00\x3c\x40\x81\x80\x80\x80\x00"]))
    write("regressions", "sysex-long", "midi_file", smf([b"\x00\xf0\x8f\xff\xff\xff\x7f\x01"]))

    # Definitions cut short, and text that is not UTF-8.
    write("regressions", "open-header", "sfz_text", b"<region sample=a.wav\n<group")
    write("regressions", "bad-bytes", "sfz_text", b"<region> sample=\xff\xc3.wav key=\xe2\x82")

    # A truncated sequence hid the rest of a string's text from the depth check.
    deep = b'["\xc2",' + b"[" * 5000 + b"]" * 5000 + b"]"
    write("regressions", "hidden-depth", "safe_json", deep)
    write("regressions", "hidden-depth", "http_body", deep)
    # '-' made JUCE take a quote as a digit, so the check thought a string had opened.
    write("regressions", "minus-quote", "safe_json", b'[-"1,' + b"[" * 5000 + b"]" * 5000 + b"]")
    # Zero bytes: the text JUCE is given has them replaced, and the check must vet that text.
    write("regressions", "zero-bytes", "safe_json", b"\r3]\0\0\0\x06\0  ")

    # Numbers JUCE's parser overflows, and a '-' at the end it reads past.
    for name, text in (("long-int", b"[123456789012345678901234]"), ("long-exponent", b"[1e99999999999]"),
                       ("minus-end", b"[-"), ("minus-space-end", b"[- ")):
        write("regressions", name, "safe_json", text)
        write("regressions", name, "http_body", text)

    # A 13-digit exponent in every number of each stored file: JUCE's reader overflows an int on it.
    write("regressions", "huge-exponents", "layout_file", huge_numbers((REPO / "resources/layouts/WideLayout.xml").read_bytes()))
    for index, name, element in widget_elements():
        write("regressions", "huge-exponents-" + name, "widget_settings", bytes([index]) + huge_numbers(element))
    write("regressions", "huge-exponents", "prefs_file", huge_numbers((REPO / "tests/engine/fixtures/prefs-golden.xml").read_bytes()))
    golden_session = (REPO / "tests/engine/fixtures/session-golden.xml").read_bytes().strip()
    write("regressions", "huge-exponents", "session_block", session_block(huge_numbers(golden_session)))

    # Settings values: XML escaped into an attribute, too deep for JUCE's parser to read as a device
    # setup, or for the file to hold as a child once written back; and processor states whose byte
    # count the decoder would allocate before reading a character.
    escaped = b"&lt;a&gt;" * 256 + b"&lt;/a&gt;" * 256
    write("regressions", "deep-value", "shell_settings", b'<PROPERTIES><VALUE name="audioSetup" val="' + escaped + b'"/></PROPERTIES>')
    for name, count in (("negative-count", b"-5"), ("huge-count", b"2147483647")):
        write("regressions", name, "shell_settings", b'<PROPERTIES><VALUE name="filterState" val="' + count + b'.AAAA"/></PROPERTIES>')

    # UTF-16 text after the type byte: read where it lies, it sat at an odd address.
    write("regressions", "utf16-odd-address", "widget_settings", b"\x12\xff\xfe\xff\xff\xff\xff\xff\xf8\x98")

    # A lesson frame whose numbers JUCE's reader would overflow on.
    write("regressions", "huge-exponents", "lesson_frame",
          b'{"topic":"realtime:lesson-AB12","event":"broadcast","payload":{"type":"broadcast","event":"n","payload":'
          b'{"v":1,"sid":"s1","seq":1e9999999999999,"t":1e9999999999999,"ev":[[1e9999999999999,144,60,100]],"held":[],"ped":0}},"ref":"4"}')
    # One partner flooding: a message every millisecond for four seconds, each with a new sender time.
    flood = struct.pack("<h", 0) + b"".join(bytes([0x10]) + struct.pack("<Hqh", 1, i, i) + bytes([0, 1, 0, 0x90, 60, 100, 0])
                                            for i in range(4000))
    write("regressions", "flood", "lesson_intake", flood)
    # A second start of scan inside the picture data, where only an end may follow: the decoder's
    # fatal error returned into it, which then ran on with the second scan's component or tables.
    for name, selectors in (("second-scan", b"\1\0"), ("second-scan-component", b"\7\0"), ("second-scan-tables", b"\1\xff")):
        write("regressions", name, "camera_frame", mjpeg(after_scan=jpeg_segment(0xda, b"\1" + selectors + b"\0\x3f\0")))
    # 165 bytes declaring 8192 x 8192 to a camera that agreed to a small size: decoded, it took
    # seconds and a quarter of a gigabyte, every frame.
    oversized = mjpeg(scan_data=bytes.fromhex("28a28a00") * 17 + b"\0", side=8192)
    assert len(oversized) == 165
    write("regressions", "declares-8192", "camera_frame", oversized)
    # Stray samples in the mix before the limiter: one NaN left the loudness meter at its floor for
    # good, a huge finite sample overflowed the spectrum's transform, an infinity held the peaks.
    strays = (("nan", float("nan")), ("plus-infinity", float("inf")), ("minus-infinity", float("-inf")),
              ("huge", 1e38), ("huge-negative", -1.73e38), ("denormal", 1e-40), ("largest-sound", 1000.0))
    for name, value in strays:
        write("regressions", name, "analyser_tap", tap_samples(tap_sine(400) + [(value, value)] * 32 + tap_sine(400)))
    write("regressions", "one-nan-left", "analyser_tap", tap_samples(tap_sine(300) + [(float("nan"), 0.25)] + tap_sine(300), per_tick=0))
    # A picture header declaring far more pixels than the bytes could hold.
    write("regressions", "png-huge", "picture_file", b"\x89PNG\r\n\x1a\n" + chunk_png(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)))
    write("regressions", "gif-huge", "picture_file", b"GIF89a\x60\xea\x60\xea\x00\x00\x00,\x00\x00\x00\x00\x60\xea\x60\xea\x00\x02\x02\x84\x51\x00;")

    # WAV chunks whose declared lengths JUCE's reader allocated and looped over.
    definition = b"<region> sample=s.wav\n"
    huge = 0xfffffff0
    write("regressions", "smpl-huge", "sfz_pack", definition + SEPARATOR + riff(fmt(), b"smpl" + struct.pack("<I", huge) + b"\0" * 36))
    write("regressions", "cue-huge", "sfz_pack", definition + SEPARATOR + riff(fmt(), b"cue " + struct.pack("<I", 0x7ffffff0) + b"\0" * 8))
    write("regressions", "smpl-count", "sfz_pack", definition + SEPARATOR + riff(fmt(), chunk(b"smpl", struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 0x10000000, 0)), chunk(b"data", b"\0" * 16)))
    write("regressions", "adtl-short", "sfz_pack", definition + SEPARATOR + riff(fmt(), chunk(b"LIST", b"adtl" + b"ltxt" + struct.pack("<I", 2) + b"\0\0"), chunk(b"data", b"\0" * 16)))
    write("regressions", "info-long", "sfz_pack", definition + SEPARATOR + riff(fmt(), b"LIST" + struct.pack("<I", 0x7ffffff0) + b"INFOINAM"))
    ext = struct.pack("<HHI", 22, 16, 0xffffffff) + b"\0" * 16
    write("regressions", "channel-mask", "sfz_pack", definition + SEPARATOR + riff(fmt(2, tag=0xfffe, extra=ext), chunk(b"data", b"\0" * 16)))
    write("regressions", "many-channels", "sfz_pack", definition + SEPARATOR + riff(fmt(30000), chunk(b"data", b"\0" * 16)))
    write("regressions", "rate-minus-one", "sfz_pack", definition + SEPARATOR + riff(fmt(1, rate=0xffffffff, bits=72, per_second=0x80000000), chunk(b"data", b"\0" * 16)))
    write("regressions", "aiff-inst-huge", "sfz_pack", b"<region> sample=s.aif\n" + SEPARATOR + aiff(extra=b"INST" + struct.pack(">I", huge) + b"\0" * 20))
    write("regressions", "flac-block-huge", "sfz_pack", b"<region> sample=s.flac\n" + SEPARATOR + b"fLaC\x80\xff\xff\xff")


if __name__ == "__main__":
    for kind in ("seeds", "regressions"):
        shutil.rmtree(ROOT / kind, ignore_errors=True)
    seeds()
    regressions()
