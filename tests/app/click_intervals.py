#!/usr/bin/env python3
"""Whether a movie's sound holds every period a recorder beside it holds, both fed by one click
track (jack_metro: a click every so many samples). A period the movie lost shortens the
interval between its clicks around it (or, with the click itself, joins two intervals); a period
the click track itself came late in lengthens it for every listener.

    click_intervals.py [--skipped-frames N --period P] <movie sound .wav> <recorder's .wav>

Each of the movie's intervals must be the click track's own (the recorder's most common), or, where
the click track itself went wrong, the recorder's at the same place; within a few samples, as the
movie's sound is AAC. A recorder may lose periods of its own (its disk thread falls behind): those
are the recorder's, and the movie is not held to them. Nor is it held to the periods the server
went on without the application (--skipped-frames, as its log reports them: a real-time thread
was not run in time, so their sound never reached it): an interval, or two where a click fell in
or across such a gap, short by whole periods of the recorder's or the click track's own, while no
more frames are short than the server left out, is theirs. Prints the
clicks found and every interval that fails, and exits 1 on any, or when the movie holds fewer than
--min-clicks clicks."""
import argparse
import struct
import sys
import wave

TOLERANCE = 4  # samples: AAC moves an onset by a sample or two
THRESHOLD = 0.1  # of full scale: a click is 0.5, silence 0
REFRACTORY = 0.1  # seconds after an onset in which the same click goes on


def onsets(path):
    with wave.open(path) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        frames = w.readframes(w.getnframes())
    full = float(2 ** (8 * width - 1))
    values = [v for (v,) in struct.iter_unpack({2: "<h", 4: "<i"}[width], frames)][::channels]
    found, skip_until = [], -1
    for i, v in enumerate(values):
        if i >= skip_until and abs(v) / full >= THRESHOLD:
            found.append(i)
            skip_until = i + int(REFRACTORY * rate)
    return rate, found


def intervals(times):
    return [b - a for a, b in zip(times, times[1:])]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("movie")
    parser.add_argument("recorder")
    parser.add_argument("--min-clicks", type=int, default=8)
    parser.add_argument("--skipped-frames", type=int, default=0)
    parser.add_argument("--period", type=int, default=0)
    args = parser.parse_args()

    rate, movie = onsets(args.movie)
    _, recorded = onsets(args.recorder)
    m, r = intervals(movie), intervals(recorded)
    print("movie: %d clicks at %d Hz; recorder: %d clicks" % (len(movie), rate, len(recorded)))
    print("movie intervals: %s" % sorted(set(m)))
    print("recorder intervals: %s" % sorted(set(r)))
    if len(movie) < args.min_clicks:
        print("FAIL: the movie holds %d clicks, fewer than %d" % (len(movie), args.min_clicks))
        return 1

    nominal = max(set(r), key=r.count) if r else 0
    print("the click track's interval: %d samples" % nominal)
    # The take lies inside the recording: the movie's intervals are a run of the recorder's. Where
    # a movie interval is not the click track's own, the recorder at the same place must agree.
    best = None
    for k in range(0, len(r) - len(m) + 1):
        wrong = [j for j in range(len(m)) if abs(m[j] - nominal) > TOLERANCE and abs(m[j] - r[j + k]) > TOLERANCE]
        if best is None or len(wrong) < len(best[1]):
            best = (k, wrong)
    if best is None:
        print("FAIL: the recorder holds fewer clicks than the movie")
        return 1
    k, wrong = best
    # Intervals short by whole periods, as far as the server's skips reach: of the recorder's, or
    # of the click track's own where the recorder lost periods there too. A click inside a skip
    # joins two intervals, and one cut in part moves its onset into the next interval.
    unexplained, skipped, taken = [], 0, set()
    for j in wrong:
        if j in taken:
            continue
        excused = None
        for mspan in (1, 2):
            played = sum(m[j:j + mspan])
            for rspan in (mspan, mspan + 1):
                heard = [rspan * nominal] + ([sum(r[j + k:j + k + rspan])] if j + k + rspan <= len(r) else [])
                for total in heard:
                    short = total - played
                    periods = round(short / args.period) if args.period > 0 else 0
                    if excused is None and j + mspan <= len(m) and periods > 0 \
                            and abs(short - periods * args.period) <= TOLERANCE \
                            and skipped + periods * args.period <= args.skipped_frames:
                        excused = (mspan, periods)
        if excused is None:
            unexplained.append(j)
            continue
        mspan, periods = excused
        skipped += periods * args.period
        taken.update(range(j, j + mspan))
        print("movie click %d at %.3f s: %d periods short, which the server left the application out of"
              % (j, movie[j] / rate, periods))
    wrong = unexplained
    for j in wrong:
        print("movie click %d at %.3f s: %d samples to the next, the click track's %d and the recorder's %d (%+d)"
              % (j, movie[j] / rate, m[j], nominal, r[j + k], m[j] - nominal))
    if wrong:
        print("FAIL: %d of %d intervals lost periods the recorder holds" % (len(wrong), len(m)))
        return 1
    print("every interval of the movie holds what the recorder holds (%d intervals, %d the click track's own, "
          "%d frames short where the server left the application out of %d)"
          % (len(m), sum(1 for v in m if abs(v - nominal) <= TOLERANCE), skipped, args.skipped_frames))
    return 0


if __name__ == "__main__":
    sys.exit(main())
