#!/usr/bin/env python3
"""Measures a video take of chords struck one after another: where each chord starts in the sound
and where the picture changes for it, and whether any stretch of a sounding tone is exact silence.

  video_sync_analysis.py <movie> [--chords N] [--min-within 0.95]

The chord onsets are found in the first audio track (the level jumps after the decay of the chord
before); the picture change for each is the frame, among those within 0.25 s, that differs most
from the frame before it (a chord lights keys and renames the chord; the timer's digits change far
less). Prints the figures one per line and exits 1 when fewer than --min-within of the chords have
their picture within one frame of their sound, or when a run of 32 or more samples of exact zero
lies inside the sounding span on any track."""
import argparse
import array
import json
import subprocess
import sys

RATE = 48000
SIDE = (64, 36)


def ffprobe(movie):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=index,codec_type,r_frame_rate,start_time",
                          "-of", "json", movie], check=True, capture_output=True, text=True).stdout
    return json.loads(out)["streams"]


def decode_audio(movie, index):
    """Interleaved stereo floats."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", f"0:a:{index}", "-ac", "2", "-ar", str(RATE),
                          "-f", "f32le", "-"], check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return samples


def picture_changes(movie):
    """For each frame, the mean difference of its grey levels from the frame before (0 for the first)."""
    width, height = SIDE
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:v:0", "-vf", f"scale={width}:{height}",
                          "-pix_fmt", "gray", "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
    size = width * height
    count = len(raw) // size
    changes = [0.0]
    for f in range(1, count):
        a = raw[(f - 1) * size:f * size]
        b = raw[f * size:(f + 1) * size]
        changes.append(sum(abs(x - y) for x, y in zip(a, b)) / size)
    return changes


def onsets(samples, block=256):
    """Sample positions where the level of a block jumps to at least twice the least level of the
    four blocks before it, at least 0.25 s after the last one."""
    frames = len(samples) // 2
    blocks = frames // block
    level = [max(abs(v) for v in samples[2 * b * block:2 * (b + 1) * block]) for b in range(blocks)]
    found = []
    gap = int(0.25 * RATE / block)
    for b in range(4, blocks):
        before = min(level[b - 4:b])
        if level[b] > 0.02 and level[b] > 2.0 * before and (not found or b - found[-1] >= gap):
            found.append(b)
    result = []
    for b in found:
        threshold = max(level[b - 1] * 1.5, 0.005)
        first = (b - 1) * block
        at = next((i for i in range(2 * block) if max(abs(samples[2 * (first + i)]), abs(samples[2 * (first + i) + 1])) > threshold), 2 * block)
        result.append(first + at)
    return result


def zero_runs(samples, start, end, shortest=32):
    """Runs of exact zero on both channels, at least `shortest` samples long, within [start, end)."""
    runs = []
    run_start = None
    for i in range(start, end):
        silent = samples[2 * i] == 0.0 and samples[2 * i + 1] == 0.0
        if silent and run_start is None:
            run_start = i
        elif not silent and run_start is not None:
            if i - run_start >= shortest:
                runs.append((run_start, i - run_start))
            run_start = None
    if run_start is not None and end - run_start >= shortest:
        runs.append((run_start, end - run_start))
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("movie")
    parser.add_argument("--chords", type=int, default=0, help="chords expected; 0 = any")
    parser.add_argument("--min-within", type=float, default=0.95)
    args = parser.parse_args()

    streams = ffprobe(args.movie)
    video = next(s for s in streams if s["codec_type"] == "video")
    num, den = (int(x) for x in video["r_frame_rate"].split("/"))
    fps = num / den
    video_start = float(video.get("start_time", 0.0))
    audio_streams = [s for s in streams if s["codec_type"] == "audio"]
    tracks = [decode_audio(args.movie, i) for i in range(len(audio_streams))]
    audio_start = float(audio_streams[0].get("start_time", 0.0))

    change = picture_changes(args.movie)

    found = onsets(tracks[0])
    offsets = []
    for onset in found:
        at = audio_start + onset / RATE
        first = max(1, int((at - 0.25 - video_start) * fps))
        last = min(len(change) - 1, int((at + 0.25 - video_start) * fps) + 1)
        if last <= first:
            continue
        window = change[first:last + 1]
        frame = first + window.index(max(window))
        offsets.append(video_start + frame / fps - at)

    frame_s = 1.0 / fps
    within = sum(1 for o in offsets if abs(o) <= frame_s + 0.001)
    share = within / len(offsets) if offsets else 0.0
    holes = []
    if found:
        span = (found[0] + int(0.01 * RATE), found[-1] + int(0.4 * RATE))
        for t, samples in enumerate(tracks):
            holes += [(t + 1, at, length) for at, length in zero_runs(samples, span[0], min(span[1], len(samples) // 2))]

    print(f"movie: {args.movie}")
    print(f"fps: {fps:g}; audio tracks: {len(tracks)}; sound {len(tracks[0]) / 2 / RATE:.2f} s; pictures {len(change)} ({len(change) / fps:.2f} s)")
    print(f"chords found in the sound: {len(found)}")
    print(f"chords with their picture within one frame: {within} of {len(offsets)} ({100.0 * share:.1f} %)")
    if offsets:
        ms = sorted(o * 1000.0 for o in offsets)
        print(f"picture minus sound: median {ms[len(ms) // 2]:+.1f} ms, from {ms[0]:+.1f} to {ms[-1]:+.1f} ms")
        print("offsets (ms): " + " ".join(f"{o * 1000.0:+.0f}" for o in offsets))
    print(f"runs of exact silence (>= 32 samples) inside the sounding span: {len(holes)}"
          + ("" if not holes else "; " + ", ".join(f"T{t} at {a / RATE:.3f} s for {n} samples" for t, a, n in holes[:10])))

    ok = share >= args.min_within and not holes and (args.chords == 0 or len(found) >= args.chords)
    print("verdict: " + ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
