#pragma once

#include "engine/recording/RecordRing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The audio of a running video take: the audio callback writes the record tracks into a ring of
    a few seconds that the video recorder drains, and the take's state and errors are handed to
    the frame loop through the flags below.

    Threads: the audio thread writes the ring while videoRecording is set; the message thread
    starts and ends takes and prepares the ring; the error texts are guarded by videoLock.
*/
class VideoTakeAudio
{
public:
    static constexpr double kRingSeconds = 2.0;
    static constexpr int kRingChannels = 8;

    /** Sizes the ring for a rate. [[ message_thread ]], while the audio callback is not running. */
    void prepare (double sampleRate);

    /** The block's record-track channels into the ring while a take runs, stamped with the
        moment the block was made. [[ audio_thread ]] */
    void write (const float* const* trackChannels, int numTrackChannels, int numFrames);

    /** write() with the block's moment given, in seconds on Time::getMillisecondCounterHiRes's
        clock. [[ audio_thread ]] */
    void writeAt (const float* const* trackChannels, int numTrackChannels, int numFrames, double seconds);

    /** When ring frame `frame` was made, from the newest block's stamp; false before any block
        was stamped. A device that lost cycles moves its stamps on, so the sound after the loss is
        placed at its real time and not early. Never waits. [[ any_thread ]] */
    bool timeOfFrame (juce::int64 frame, double& seconds) const noexcept;

    /** Drops the stamp once the ring starts over. Only while no block is written. */
    void forgetStamp() noexcept { stamped.store (false); }

    /** Ends a running take with an error the user is told about; false when no take ran.
        [[ message_thread ]] */
    bool endWithError (const juce::String& text);

    /** A take's reader enters before it touches the ring and leaves when done; false (and it
        must not read) while readers are locked out. Never waits. [[ any_thread ]] */
    bool enterReader() noexcept;
    void leaveReader() noexcept;

    /** Bars new readers and returns once every reader inside has left, so the ring's storage may
        be replaced. A take's worker may still be finishing its file and pull once more after its
        stop was asked for. [[ message_thread ]] */
    void lockOutReaders();

    /** Lets readers in again, once a new take reads a ring that stays put. [[ message_thread ]] */
    void admitReaders() noexcept;

    RecordRing videoAudioRing; // 8 channels, 2 s
    std::atomic<bool> videoRecording { false };
    std::atomic<juce::int64> videoReadFrame { 0 };
    std::vector<float> videoPullScratch;
    std::atomic<int> videoAudioTracks { 1 };
    std::atomic<bool> videoErrorPending { false }; // taken by exchange by the frame loop
    juce::String videoError;                       // guarded by videoLock
    bool videoErrorExplained = true;               // guarded by videoLock
    juce::String videoFinishedFile;                // guarded by videoLock
    juce::CriticalSection videoLock;
    std::atomic<bool> videoSizeLimitHit { false }; // taken by exchange by the frame loop
    std::atomic<int> videoTakeId { 0 };

private:
    // The newest block's first ring frame and its moment, under a sequence count the audio thread
    // makes odd while it writes them; a reader that saw it change reads again.
    std::atomic<juce::uint32> stampSequence { 0 };
    std::atomic<juce::int64> stampFrame { 0 };
    std::atomic<double> stampSeconds { 0.0 };
    std::atomic<bool> stamped { false };

    // Sequentially consistent on both sides: a reader that counted itself in before the lock-out
    // is waited for; one that came later sees the lock-out and backs off.
    std::atomic<int> readersInside { 0 };
    std::atomic<bool> readersAdmitted { true };
};
