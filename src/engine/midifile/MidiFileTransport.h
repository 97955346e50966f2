#pragma once

#include "engine/midifile/MidiFileRequests.h"
#include "engine/midifile/MidiFileSavedControls.h"
#include "engine/midifile/MidiFileSchedule.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The MIDI file player's part the interface holds: what it publishes and the transport's
// controls and requests. The status bar and the widgets keep these, never the player itself.

/** What the interface reads: written by the audio thread, or by load and eject. */
struct MidiFilePublished
{
    std::atomic<double> displayPosition { 0.0 };
    std::atomic<std::uint32_t> changeCount { 0 }; // grows on every load, eject, seek, end and loop
    // Grows on every load, eject, end and loop, never on a seek: a played trail starts clean
    // only when the music starts over, not when the user moves within it.
    std::atomic<std::uint32_t> restartCount { 0 };
    std::atomic<bool> loaded { false };
    std::atomic<double> lengthSeconds { 0.0 };
    std::atomic<std::uint32_t> trackCount { 0 };
    std::atomic<double> startBpm { 120.0 };
    std::atomic<double> fileBpm { 0.0 };
    std::atomic<int> meterNumerator { 4 };
    std::atomic<int> meterDenominator { 4 };
    juce::String file;                                                        // full path of the loaded file [[ message_thread ]]
    std::shared_ptr<const std::vector<float>> barTimes;                       // [[ message_thread ]]
    std::shared_ptr<const std::vector<MidiFileSchedule::NoteSpan>> noteSpans; // [[ message_thread ]]
};

/** What the interface writes: the controls the session keeps and the requests it does not, as
    one object the player reads. The services hand out each part on its own, so a request never
    reaches a saved control, nor an edit a request. */
class MidiFileTransport final : public MidiFileSavedControls,
                                public MidiFileRequests
{
public:
    explicit MidiFileTransport (const MidiFilePublished& shownState)
        : MidiFileRequests (shownState)
    {
    }

    JUCE_DECLARE_NON_COPYABLE (MidiFileTransport)
};
