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

    /** Whether the ring is made for this rate: a take running at it goes on over a device
        restart. */
    bool isPreparedFor (double sampleRate) const noexcept { return videoAudioRing.capacity > 0 && videoAudioRing.sampleRate == sampleRate; }

    /** The block's record-track channels into the ring while a take runs. [[ audio_thread ]] */
    void write (const float* const* trackChannels, int numTrackChannels, int numFrames);

    /** Around the publication of a block's notes: the block changes them at changeInBlock (-1
        when it does not) and writes numFrames of sound. A reader of the notes sees the block's
        place in the sound with them, never the place of another block. [[ audio_thread ]] */
    void notesPublishing() noexcept;
    void notesPublished (int changeInBlock, int numFrames) noexcept;

    /** Starts a take's positions at the ring's frame firstFrame, the take's first.
        [[ message_thread ]] */
    void beginTakeAt (juce::int64 firstFrame) noexcept;

    /** The frame loop takes the note state the window shows next: it reads the stamp, then the
        notes, then hands the stamp back to musicStateTaken, which keeps where the notes were in
        the sound, or returns false when a block published new notes meanwhile (read again).
        [[ message_thread ]] */
    juce::uint32 notesStamp() const noexcept;
    bool musicStateTaken (juce::uint32 stamp) noexcept;

    /** Where in the take's sound (frames from its first) the picture just painted belongs: where
        the notes it shows last changed, when that was after the music of the picture before was
        taken, else where the sound stood when its music was taken. So a change shows from its own
        sample, and a still picture at its moment. [[ message_thread ]] */
    juce::int64 pictureFrame() noexcept;

    /** Whether the picture pictureFrame last placed went where its notes changed.
        [[ message_thread ]] */
    bool pictureShowedNewNotes() const noexcept { return lastPictureChanged; }

    /** Seconds of the take's sound so far. [[ any_thread ]] */
    double takeSeconds() const noexcept;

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
    // Where the published notes are in the ring: their newest change and their block's end,
    // written by the audio thread under a sequence count it makes odd while it publishes.
    std::atomic<juce::uint32> notesSequence { 0 };
    std::atomic<juce::int64> noteEventFrame { 0 }, notesEndFrame { 0 };
    // The message thread's own: the take's first ring frame, and where the sound and the notes'
    // last change stood when the frame loop took the music the window shows.
    juce::int64 takeFirstFrame = 0;
    juce::int64 takenRead = 0, takenChange = 0, lastPictureRead = 0;
    bool lastPictureChanged = false;

    // Sequentially consistent on both sides: a reader that counted itself in before the lock-out
    // is waited for; one that came later sees the lock-out and backs off.
    std::atomic<int> readersInside { 0 };
    std::atomic<bool> readersAdmitted { true };
};
