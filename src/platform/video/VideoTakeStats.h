#pragma once

#include <juce_core/juce_core.h>

/** What happened to the pictures of one video take, for its closing log line. Counted on the
    take's worker thread only. */
struct VideoTakeStats
{
    juce::int64 complete = 0; // pictures delivered
    juce::int64 idle = 0;     // the statuses below never occur with a snapshot source; the
    juce::int64 blank = 0;    // line keeps them so that takes of every platform read alike
    juce::int64 suspended = 0;
    juce::int64 otherStatus = 0;
    juce::int64 written = 0;        // frames written into slots
    juce::int64 pictures = 0;       // distinct pictures written, counted at their first slot
    juce::int64 lost = 0;           // pictures replaced or dropped before any slot took them: two
                                    // for one slot of the sound, or past its end
    juce::int64 notReady = 0;       // times the writer would take no new picture
    juce::int64 encoderDropped = 0; // of the lost, those the writer would not take in time
    juce::int64 standIns = 0;       // slots that show the picture before in place of their own,
                                    // the writer behind: during the take or at its end
    juce::int64 worstBacklog = 0;   // most slots the grid had to fill at once
    juce::int64 appendFailed = 0;
    juce::int64 outOfOrder = 0; // pictures not later than the previous one, dropped
    juce::int64 stalls = 0;     // gaps above kStallMs between pictures
    int stallLines = 0;         // at most kMaxStallLines
    double worstPictureGapMs = 0.0;
    double worstCallbackGapMs = 0.0;
    double latencySumMs = 0.0;
    double worstLatencyMs = 0.0;
    juce::int64 latencyN = 0;
    double worstAppendMs = 0.0;

    // The stretch since the previous new picture, reset at each one.
    juce::int64 gapIdle = 0, gapOther = 0, gapNotReady = 0, gapLost = 0;
    double gapWorstSilenceMs = 0.0, gapWorstLatencyMs = 0.0;

    static constexpr double kStallMs = 100.0;
    static constexpr int kMaxStallLines = 20;

    /** How the take's video ended, for the closing line. */
    struct Ending
    {
        int fps = 60;
        double lengthSeconds = 0.0, audioSeconds = 0.0;
        juce::int64 padded = 0, unfilled = 0;
    };

    juce::int64 callbacks() const { return complete + idle + blank + suspended + otherStatus; }

    /** "Video take stats: ..." */
    juce::String summaryLine (const Ending& ending) const;

    /** "Video: stall ..." for a gap after the picture held at heldAtSeconds (movie time). */
    juce::String stallLine (double gapMs, double heldAtSeconds) const;

    void resetGap();

    /** A number as printf's %g writes it: up to six significant digits. */
    static juce::String general (double value);
};
