#pragma once

#include <juce_core/juce_core.h>

/** How a MIDI take ended. A write that failed is told apart from a take with nothing in it, so
    that a take lost to a full disk is reported as a failure, not as "nothing recorded". */
struct MidiTakeResult
{
    enum class Outcome
    {
        written,
        empty,       // no events: nothing was written
        writeFailed, // the file could not be created or written; no file is left behind
        notRecording // no take was running
    };

    Outcome outcome = Outcome::notRecording;
    juce::File file;   // the written file; empty unless written
    juce::File folder; // where the file went or was meant to go

    bool wasWritten() const noexcept { return outcome == Outcome::written; }
};
