#!/usr/bin/env python3
"""Measures a video take of chords struck one after another, each held until the next: where each
chord starts in the sound and where the picture changes for it, and whether any stretch of the
sounding chords is exact silence.

  video_sync_analysis.py <movie> [--chords N] [--min-within 0.95] [--min-seen 0.5] [--change 0.3] [--late-allowed]

The chord onsets are found in the first audio track (see onsets). The picture of a chord is the
first frame within 0.25 s of its onset whose mean grey-level change from the frame before is at
least --change (a chord lights keys and renames the chord; the timers' digits and particles change
far less), so a picture that shows a chord early counts where it shows it first. A chord with no
such frame had no picture of its own (the window did not paint while it sounded) and is counted
apart. Prints the figures one per line and exits 1 when any picture comes more than a frame before
its chord's sound, when the median picture is more than a frame off, when fewer than --min-within
of the chords with a picture have it within one frame of their sound (unless --late-allowed: a
machine too busy to keep pace loses a chord's first picture now and then, and the next shows it
late), when fewer than --min-seen have a picture, when
fewer than --chords are found, or when a run of 32 or more samples of exact zero on both channels
lies on any track between the first onset and 0.4 s after the last (the encoder's padding after
the sound's end aside)."""
import argparse
import array
import json
import math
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


def pictures(movie):
    """Every frame, small and grey."""
    width, height = SIDE
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:v:0", "-vf", f"scale={width}:{height}",
                          "-pix_fmt", "gray", "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
    size = width * height
    return [raw[f * size:(f + 1) * size] for f in range(len(raw) // size)]


def difference(a, b):
    """The mean difference of two frames' grey levels."""
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def onsets(samples, block=256, before=8, ratio=1.5):
    """Sample positions where a chord is struck: the loudest sample of a block (or the next) is at
    least `ratio` times the loudest of the `before` blocks ahead of it, at least 0.25 s after the
    last one. The loudest sample over some 40 ms, not the quietest, is the reference: the beating of
    a held chord's notes dips its level now and then, and a dip is no onset. The onset itself is the
    first sample, from one block before, above the reference by a quarter of the jump."""
    frames = len(samples) // 2
    blocks = frames // block
    level = [max(abs(v) for v in samples[2 * b * block:2 * (b + 1) * block]) for b in range(blocks)]
    found = []
    gap = int(0.25 * RATE / block)
    for b in range(before + 1, blocks - 1):
        reference = max(level[b - before:b])
        peak = max(level[b], level[b + 1])
        if peak > 0.02 and peak > ratio * reference and (not found or b - found[-1][0] >= gap):
            found.append((b, reference, peak))
    result = []
    for b, reference, peak in found:
        threshold = reference + 0.25 * (peak - reference)
        first = (b - 1) * block
        at = next((i for i in range(3 * block) if max(abs(samples[2 * (first + i)]), abs(samples[2 * (first + i) + 1])) > threshold), 3 * block)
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
    parser.add_argument("--min-seen", type=float, default=0.5, help="least share of the chords with a picture of their own")
    parser.add_argument("--change", type=float, default=0.3, help="mean grey-level change of a frame that shows a new chord")
    parser.add_argument("--late-allowed", action="store_true", help="a late picture fails no check; an early one still does")
    args = parser.parse_args()

    streams = ffprobe(args.movie)
    video = next(s for s in streams if s["codec_type"] == "video")
    num, den = (int(x) for x in video["r_frame_rate"].split("/"))
    fps = num / den
    video_start = float(video.get("start_time", 0.0))
    audio_streams = [s for s in streams if s["codec_type"] == "audio"]
    tracks = [decode_audio(args.movie, i) for i in range(len(audio_streams))]
    audio_start = float(audio_streams[0].get("start_time", 0.0))

    frames = pictures(args.movie)
    change = [0.0] + [difference(frames[f - 1], frames[f]) for f in range(1, len(frames))]

    # The picture of a chord is the first frame within half a chord's spacing of its sound that
    # changes clearly from the one before and looks more like the chord's own picture (the one
    # shown just before the next chord) than like the chord before's: a picture of that one, late,
    # is not this chord's, early. A machine too busy to paint while a chord sounds gives that chord
    # no picture of its own, which is counted apart: it says nothing of where pictures go.
    found = onsets(tracks[0])
    times = [audio_start + onset / RATE for onset in found]

    def own_picture(i):
        until = times[i + 1] if i + 1 < len(times) else times[i] + 0.5
        return frames[max(0, min(len(frames) - 1, int((until - 0.1 - video_start) * fps)))]

    offsets = []
    unseen = 0
    for i, at in enumerate(times):
        first = max(1, math.ceil((at - 0.25 - video_start) * fps))
        last = min(len(change) - 1, math.floor((at + 0.25 - video_start) * fps))
        own = own_picture(i)
        before = own_picture(i - 1) if i > 0 else None
        clear = [f for f in range(first, last + 1) if change[f] >= args.change
                 and (before is None or difference(frames[f], own) < difference(frames[f], before))]
        if clear:
            offsets.append(video_start + clear[0] / fps - at)
        else:
            unseen += 1

    frame_s = 1.0 / fps
    within = sum(1 for o in offsets if abs(o) <= frame_s + 0.001)
    share = within / len(offsets) if offsets else 0.0
    holes = []
    if found:
        span = (found[0] + int(0.01 * RATE), found[-1] + int(0.4 * RATE))
        for t, samples in enumerate(tracks):
            end = len(samples) // 2
            holes += [(t + 1, at, length) for at, length in zero_runs(samples, span[0], min(span[1], end)) if at + length < end]

    print(f"movie: {args.movie}")
    print(f"fps: {fps:g}; audio tracks: {len(tracks)}; sound {len(tracks[0]) / 2 / RATE:.2f} s; pictures {len(frames)} ({len(frames) / fps:.2f} s)")
    print(f"chords found in the sound: {len(found)}")
    print(f"chords without a picture of their own: {unseen}")
    print(f"chords with their picture within one frame: {within} of {len(offsets)} ({100.0 * share:.1f} %)")
    if offsets:
        ms = sorted(o * 1000.0 for o in offsets)
        print(f"picture minus sound: median {ms[len(ms) // 2]:+.1f} ms, from {ms[0]:+.1f} to {ms[-1]:+.1f} ms")
        print("offsets (ms): " + " ".join(f"{o * 1000.0:+.0f}" for o in offsets))
    print(f"runs of exact silence (>= 32 samples) inside the sounding span: {len(holes)}"
          + ("" if not holes else "; " + ", ".join(f"T{t} at {a / RATE:.3f} s for {n} samples" for t, a, n in holes[:10])))

    seen = len(offsets) / len(found) if found else 0.0
    early = sum(1 for o in offsets if o < -(frame_s + 0.001))
    median_off = sorted(offsets)[len(offsets) // 2] if offsets else 1.0
    print(f"pictures more than a frame before their sound: {early}")
    ok = (early == 0 and abs(median_off) <= frame_s + 0.001 and (args.late_allowed or share >= args.min_within)
          and seen >= args.min_seen and not holes and (args.chords == 0 or len(found) >= args.chords))
    print("verdict: " + ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
