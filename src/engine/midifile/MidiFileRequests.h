#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

struct MidiFilePublished;

/** What the interface asks of the file player and the session does not keep: the transport's
    calls, the controls that last one take, and the one-shot requests the audio thread takes by
    exchange (set a payload before its flag). */
class MidiFileRequests
{
public:
    /** How near the start a position counts as the very beginning, where the count-in comes first. */
    static constexpr double kAtStartSeconds = 0.001;

    explicit MidiFileRequests (const MidiFilePublished& shownState)
        : shown (shownState)
    {
    }

    /** Starts playing; at the end of the file from the top again. From the very beginning the
        count-in comes first. */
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
    std::atomic<bool> playing { false };     // cleared by the audio thread at a non-looping end
    std::atomic<double> countIn { 0.0 };     // seconds, applied when playing starts at 0
    std::atomic<bool> silentChase { false }; // a seek shows the notes it starts, unsounded

    // Requests.
    std::atomic<bool> seekRequest { false };
    std::atomic<double> seekTarget { 0.0 };
    std::atomic<bool> flushRequest { false };
    std::atomic<bool> restrikeRequest { false };
    std::atomic<double> pendingCountIn { 0.0 };

private:
    const MidiFilePublished& shown;

    JUCE_DECLARE_NON_COPYABLE (MidiFileRequests)
};
