#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

class RecordRing;
class SourceMixer;

/** Which of the record tracks T1 to T4 are recorded: those that some source slot routes to.

    The audio callback reads activeRecordTracks and activeRecordTrackCount every block; rebuild
    changes them (and grows the grab-clip ring) only while audio processing is suspended, and
    never while a take runs: then the rebuild waits until the take has ended.
*/
class RecordTrackRouting
{
public:
    enum class TakeState
    {
        idle,
        running
    };

    static constexpr int kRingSeconds = 60;

    RecordTrackRouting() = default;

    /** Recomputes the active tracks from the slots' masks, or marks the rebuild as due while a
        take runs. Logs the new routing when it changed. [[ message_thread ]] */
    void rebuild (const SourceMixer& mixer, RecordRing& recordRing, double preparedSampleRate, TakeState take);

    /** The record tracks (0 to 3) some slot routes to, enabled or not, ascending; may be empty.
        [[ message_thread ]] */
    [[nodiscard]] static juce::Array<int> routedTracks (const SourceMixer& mixer);

    /** Pauses (true) and resumes (false) the audio callback, waiting for a running block; the
        owner assigns it (the processor's suspendProcessing). */
    std::function<void (bool suspend)> suspendAudio;

    std::array<int, 4> activeRecordTracks {};
    int activeRecordTrackCount = 1; // at least 1: with nothing routed, T1 alone counts
    bool recordTracksDirty = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordTrackRouting)
};
