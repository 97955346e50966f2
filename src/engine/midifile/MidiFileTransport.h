#pragma once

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

/** What the interface writes: controls the audio thread reads each block, and one-shot
    requests it takes by exchange (set a payload before its flag). */
class MidiFileTransport
{
public:
    /** How near the start a position counts as the very beginning, where the count-in comes first. */
    static constexpr double kAtStartSeconds = 0.001;

    explicit MidiFileTransport (const MidiFilePublished& shownState)
        : shown (shownState)
    {
    }

    /** Starts playing; from the very beginning the count-in comes first. */
    void start();
    void pause();
    /** Stops and returns to the start. */
    void stop();
    /** Moves the play position while the user drags it: notes are chased silently. */
    void scrubTo (double targetSeconds);
    /** Ends a drag: the chased notes are struck again, audibly. */
    void endScrub();
    /** Moves the play position, chasing the notes that sound there. */
    void requestSeek (double targetSeconds);

    /** The player's published state, for a widget that holds only this part. */
    const MidiFilePublished& published() const noexcept { return shown; }

    // Controls.
    std::atomic<bool> playing { false };    // cleared by the audio thread at a non-looping end
    std::atomic<double> tempoScale { 1.0 }; // file seconds per real second, 0.25..2
    std::atomic<bool> loop { false };
    std::atomic<std::uint32_t> trackMute { 0 }; // bit t mutes track t (31 and up share bit 31)
    std::atomic<std::uint32_t> trackSolo { 0 }; // when not 0, only these tracks sound
    std::atomic<bool> muteCh10 { true };        // drops everything on channel 10 (index 9)
    std::atomic<bool> programChanges { false }; // passes the file's program changes on
    std::atomic<double> countIn { 0.0 };        // seconds, applied when playing starts at 0
    std::atomic<bool> silentChase { false };    // a seek shows the notes it starts, unsounded

    // Requests.
    std::atomic<bool> seekRequest { false };
    std::atomic<double> seekTarget { 0.0 };
    std::atomic<bool> flushRequest { false };
    std::atomic<bool> restrikeRequest { false };
    std::atomic<double> pendingCountIn { 0.0 };

private:
    const MidiFilePublished& shown;

    JUCE_DECLARE_NON_COPYABLE (MidiFileTransport)
};
