/*
 * Turns the counters gathered during a take into log text: a line for one stall and a closing line
 * for the whole take. Both only read the counters. The stall line draws on the gap fields, which
 * resetGap clears, so it has to be built before that call.
 */
#include "platform/video/VideoTakeStats.h"

#include <cstdio>

juce::String VideoTakeStats::general (double value)
{
    char text[32];
    // Trailing zeros go: 100.0 gives "100" and 123.4567 gives "123.457". Even "-1.79769e+308"
    // takes 13 characters, so 32 bytes hold any double.
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

void VideoTakeStats::resetGap()
{
    // The whole-take totals stay as they are; only the stretch between two new pictures starts
    // over.
    gapIdle = gapOther = gapNotReady = gapLost = 0;
    gapWorstSilenceMs = gapWorstLatencyMs = 0.0;
}

juce::String VideoTakeStats::stallLine (double gapMs, double heldAtSeconds) const
{
    // The movie time has two fixed decimals, so 12.5 reads "12.50".
    return "Video: stall " + general (gapMs) + " ms after the picture at " + juce::String (heldAtSeconds, 2) + " s (held in the file) -- inside it: "
           + juce::String (gapIdle) + " idle / " + juce::String (gapOther) + " other callbacks, longest callback silence " + general (gapWorstSilenceMs)
           + " ms; writer refused " + juce::String (gapNotReady) + " (" + juce::String (gapLost) + " lost); worst delivery latency " + general (gapWorstLatencyMs) + " ms.";
}

juce::String VideoTakeStats::summaryLine (const Ending& ending) const
{
    // A take without any measured latency reports a mean of 0 instead of dividing by zero.
    const double meanLatency = latencyN > 0 ? latencySumMs / (double) latencyN : 0.0;
    juce::String line;
    line << "Video take stats: " << written << " frames (constant " << ending.fps << " fps) over " << juce::String (ending.lengthSeconds, 2)
         << " s of video, audio " << juce::String (ending.audioSeconds, 2) << " s; " << pictures << " distinct pictures, the rest repeats (+"
         << ending.padded << " to reach the end";
    if (ending.unfilled > 0)
        line << ", " << ending.unfilled << " UNFILLED -- the writer would not take them";
    // Each distinct picture accounts for one written frame and the rest are repeats: 600 written
    // with 580 pictures gives 20. The clamp keeps the count from going negative.
    line << "). Following the sound, " << juce::jmax ((juce::int64) 0, written - pictures) << " slots repeat a picture";
    if (standIns > 0)
        line << " (" << standIns << " IN PLACE OF THEIR OWN -- the encoder could not keep up)";
    line << " and " << lost << " pictures were dropped. Capture callbacks: " << complete << " complete, " << idle << " idle, " << blank << " blank, " << suspended << " suspended, "
         << otherStatus << " other. Writer refused " << notReady << " times, worst backlog " << worstBacklog << " frames; " << lost
         << " pictures lost";
    if (encoderDropped > 0)
        line << " (" << encoderDropped << " DROPPED -- the encoder could not keep up)";
    line << "; " << appendFailed << " append failures, " << outOfOrder << " out of order. " << stalls << " stalls over "
         << general (kStallMs) << " ms; worst gap " << general (worstPictureGapMs) << " ms between new pictures, " << general (worstCallbackGapMs)
         << " ms between callbacks. Delivery latency mean " << juce::String (meanLatency, 1) << " ms, worst " << general (worstLatencyMs)
         << " ms; slowest append " << juce::String (worstAppendMs, 1) << " ms.";
    return line;
}
