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

    /** [[ message_thread ]] Finishes the files of the running take; they become lastFiles(). */
    void stopRecording();

    /** [[ message_thread ]] Writes the last `seconds` of the ring (never more than it holds) as
        one file per track and returns the files written. */
    juce::Array<juce::File> clip (double seconds, const std::array<int, kMaxTracks>& tracks, int numTracks);

    /** [[ any_thread ]] Files of the last finished take or grabbed clip. */
    juce::Array<juce::File> lastFiles() const;

    /** Where takes go until the user picks a folder: "Tonarium Recordings" in the Music folder. */
    static juce::File defaultSaveFolder();

    /** The first free file named prefix, the local time and suffix, with ".wav", in recSaveDir. */
    juce::File makeOutputFile (const juce::String& prefix, const juce::String& suffix) const;

    /** [[ audio_thread ]] Hands each running writer w the channels 2w and 2w + 1 of trackChannels
        (the active tracks' left and right channels, in order). A writer whose FIFO lacks room for
        the whole block drops it. Allocates nothing and never touches the disk. */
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

    WriterThread thread;
    std::array<std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter>, kMaxTracks> writers;
    std::atomic<int> numWriters { 0 };
    juce::CriticalSection writerLock;
    std::atomic<bool> takeActive { false };
    juce::Array<juce::File> takeFiles;
    juce::CriticalSection listLock;
    juce::Array<juce::File> lastTakeFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};
