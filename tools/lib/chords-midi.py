#!/usr/bin/env python3
"""Writes a type-0 MIDI file of block chords at 120 beats per minute (96 ticks a beat): each
chord struck at once, held, then released, the chords taken in turn until there are enough.
Shared by the measuring tools and the application tests that drop a file on the window.

  chords-midi.py <out.mid> --velocity V --ticks T --count N <chord> [<chord>...]

A chord is its note numbers joined by commas ("60,64,67"); T is how long each one sounds."""
import argparse
import struct

parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("--velocity", type=int, required=True)
parser.add_argument("--ticks", type=int, required=True)
parser.add_argument("--count", type=int, required=True)
parser.add_argument("chords", nargs="+")
args = parser.parse_args()


def vlq(n):
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, 0x80 | (n & 0x7F))
    return bytes(out)


chords = [[int(n) for n in chord.split(",")] for chord in args.chords]
events = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20")  # tempo: 500000 us per beat
for i in range(args.count):
    notes = chords[i % len(chords)]
    for n in notes:
        events += vlq(0) + bytes([0x90, n, args.velocity])
    for k, n in enumerate(notes):
        events += vlq(args.ticks if k == 0 else 0) + bytes([0x80, n, 0])
events += b"\x00\xff\x2f\x00"

header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96)
with open(args.out, "wb") as out:
    out.write(header + b"MTrk" + struct.pack(">I", len(events)) + bytes(events))
