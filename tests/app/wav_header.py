#!/usr/bin/env python3
"""A WAV file still being written, or left by a writer stopped by a signal, whose header's lengths
are zero (as libsndfile leaves them until it closes the file).

    wav_header.py --holds-past <start> <end> <file>   exit 0 once the file holds a second more
                                                       sound than <end> - <start> (epoch seconds)
    wav_header.py --complete <file>                    write the lengths the file's data has"""
import struct
import sys


def layout(data):
    """The offset of the data chunk's length and of its first byte, and the bytes of a frame and
    of a second."""
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"fmt " and pos + 24 <= len(data):
            _, channels, rate, byte_rate, block = struct.unpack_from("<HHIIH", data, pos + 8)
            fmt = (block, byte_rate)
        if tag == b"data":
            if fmt is None or fmt[0] == 0 or fmt[1] == 0:
                raise ValueError("no usable fmt chunk before the data")
            return pos + 4, pos + 8, fmt[0], fmt[1]
        pos += 8 + size + (size & 1)
    raise ValueError("no data chunk")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--holds-past":
        start, end, path = float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
        try:
            with open(path, "rb") as f:
                data = f.read()
            _, first, _, byte_rate = layout(data[:4096])
        except (OSError, ValueError):
            return 1
        return 0 if (len(data) - first) / byte_rate >= end - start + 1.0 else 1
    if len(sys.argv) == 3 and sys.argv[1] == "--complete":
        with open(sys.argv[2], "r+b") as f:
            data = f.read()
            length_at, first, block, _ = layout(data)
            frames = (len(data) - first) // block
            f.truncate(first + frames * block)
            f.seek(4)
            f.write(struct.pack("<I", first + frames * block - 8))
            f.seek(length_at)
            f.write(struct.pack("<I", frames * block))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
