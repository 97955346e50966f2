#pragma once

#include "engine/recording/RecordRing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** Audio takes and grabbed clips: one stereo WAV file per active record track.

    A take's files are written while it runs: the audio thread copies each block into a
    preallocated FIFO per track (writeBlock) and the "Tonarium Recorder" thread drains the FIFOs to
    disk. A clip is cut at once from the processor's record ring. Start, stop and clip run on the
    message thread.
*/
class Recorder
{
public:
    static constexpr int kMaxTracks = 4;
    static constexpr int kFifoFrames = 65536;
    static constexpr int kStopWaitMs = 2000;

    explicit Recorder (const RecordRing& clipSource);

    /** Finishes a running take and gives the writer thread up to kStopWaitMs to end. */
    ~Recorder();

    /** [[ message_thread ]] Starts a take of numTracks tracks (clamped to 1..4), finishing a running
        one first. False when the rate is not positive or a file cannot be created; then every file
        made for this take is deleted and nothing runs. */
    bool startRecording (double sampleRate, const std::array<int, kMaxTracks>& tracks, int numTracks);

    /** [[ message_thread ]] Finishes the files of the running take; they become lastFiles() when
        every one was written whole, else takeFailure() says why and lastFiles() stays as it was. */
    void stopRecording();

    /** [[ any_thread ]] True once a file of the running take could not be written; the take
        should then be stopped, which keeps what reached the disk. */
    bool takeFailed() const noexcept { return writeFailed.load(); }

    /** [[ message_thread ]] Why the last take was not saved whole, naming its files; empty when
        it was. */
    juce::String takeFailure() const;

    /** [[ message_thread ]] Writes the last `seconds` of the ring (never more than it holds) as
        one file per track that a source fed within them (the first track when none was fed),
        all named from the moment of the grab, and returns the files written. */
    juce::Array<juce::File> clip (double seconds, const std::array<int, kMaxTracks>& tracks, int numTracks);

    /** [[ any_thread ]] Files of the last finished take or grabbed clip. */
    juce::Array<juce::File> lastFiles() const;

    /** Where takes go until the user picks a folder: "Tonarium Recordings" in the Music folder. */
    static juce::File defaultSaveFolder();

    /** The first free file named prefix, the local time of `moment` and suffix, with ".wav", in
        recSaveDir. */
    juce::File makeOutputFile (const juce::String& prefix, const juce::String& suffix, juce::Time moment) const;

    /** [[ audio_thread ]] Hands each running writer w the channels 2w and 2w + 1 of trackChannels
        (the active tracks' left and right channels, in order). A writer whose FIFO lacks room for
        the whole block drops it, as does a block that meets a start or stop. Allocates nothing,
        never waits and never touches the disk. */
    void writeBlock (const float* const* trackChannels, int numTrackChannels, int numFrames) noexcept;

    bool isRecording() const noexcept { return takeActive.load (std::memory_order_relaxed); }

    juce::File recSaveDir;
    int recBitDepth = 32;
    double recClipSeconds = 15.0;

    /** The clock that names files; tests replace it. */
    std::function<juce::Time()> now = []
    { return juce::Time::getCurrentTime(); };

private:
    const RecordRing& ring;

    /** Names itself as far as the system allows: Linux keeps 15 bytes of a thread's name and JUCE
        sets nothing when a name is longer. */
    struct WriterThread final : juce::TimeSliceThread
    {
        WriterThread()
            : juce::TimeSliceThread ("Tonarium Recorder")
        {
        }
        void run() override;
    };

    /** One track's file and the FIFO the audio thread fills for it. */
    struct TrackWriter
    {
        TrackWriter (std::unique_ptr<juce::AudioFormatWriter> w, juce::FileOutputStream& s, juce::File f);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        juce::FileOutputStream& stream; // owned by the writer
        juce::File file;
        juce::AbstractFifo fifo { kFifoFrames };
        juce::AudioBuffer<float> buffer { 2, kFifoFrames };
        bool broken = false; // the drain's only
    };

    /** Drains the FIFOs to disk on the writer thread; every write's result is looked at. */
    struct Drain final : juce::TimeSliceClient
    {
        explicit Drain (Recorder& r)
            : recorder (r)
        {
        }
        int useTimeSlice() override { return recorder.drainAll() ? 0 : 10; }
        Recorder& recorder;
    };

    /** Writes what waits in each FIFO; true when anything was written. */
    bool drainAll();
    bool drain (TrackWriter& track);
    void noteFailure (TrackWriter& track, const juce::String& reason);

    WriterThread thread;
    Drain drainer { *this };
    std::array<std::unique_ptr<TrackWriter>, kMaxTracks> writers;
    std::atomic<int> numWriters { 0 };
    // The audio thread only tries it: a block that meets a start or stop is dropped, never waited on.
    juce::SpinLock writerLock;
    // The drain and the stop take it in turn; the audio thread never does.
    juce::CriticalSection drainLock;
    std::atomic<bool> takeActive { false };
    std::atomic<bool> writeFailed { false };
    juce::String failureReason; // guarded by drainLock
    juce::String lastFailure;   // message thread
    juce::Array<juce::File> takeFiles;
    juce::CriticalSection listLock;
    juce::Array<juce::File> lastTakeFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};
