#pragma once

#include "engine/recording/MidiTakeResult.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

class AudioPluginAudioProcessor;
class LiveOutput;
class VideoRecorder;

/** The takes: audio, MIDI and video recorders, the record tracks and the grab clip. Handed out by
    the processor, which outlives it. [[ message_thread ]]
*/
class TakesService
{
public:
    /** What a video take asks of the system, replaceable so that takes can be driven without a
        screen recorder, a full disk or the real time. Empty: the platform's own. */
    struct SystemSeams
    {
        std::function<std::unique_ptr<VideoRecorder>()> makeVideoRecorder;
        std::function<juce::int64 (const juce::File&)> bytesFreeOn;
        std::function<juce::Time()> videoClock;
    };

    explicit TakesService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    //==============================================================================
    // Audio takes

    /** [[ any_thread ]] */
    bool audioTakeRunning() const noexcept;
    /** Starts an audio take of the active record tracks at the prepared rate; false when the
        recorder refuses it (no room where takes are saved, or no folder). */
    bool startAudioTake();
    /** Ends the audio take and returns the files it wrote whole; none when a write failed (then
        audioTakeFailure says why). */
    juce::Array<juce::File> stopAudioTake();
    /** [[ any_thread ]] True while a running audio take could not write its files. */
    bool audioTakeFailed() const noexcept;
    /** Why the last audio take was not saved whole, naming its files; empty when it was. */
    juce::String audioTakeFailure() const;
    /** Where audio and MIDI takes are saved. */
    juce::File takesFolder() const;
    /** How many seconds a grabbed clip holds. */
    int grabClipSeconds() const noexcept;
    /** Sets the grabbed clip's length, limited to kMinClipSeconds .. kMaxClipSeconds; zero or
        less (or no number) takes the shortest. */
    void setGrabClipSeconds (double seconds);
    static constexpr double kMinClipSeconds = 1.0;
    static constexpr double kMaxClipSeconds = 300.0; // what the record ring holds
    /** The bit depth of audio takes' WAV files (16, 24, or 32 for float). */
    int recordBitDepth() const noexcept;
    void setRecordBitDepth (int bits);
    /** Where the next audio and MIDI takes are saved. */
    void setTakesFolder (const juce::File& folder);

    //==============================================================================
    // MIDI takes

    /** [[ any_thread ]] */
    bool midiTakeRunning() const noexcept;
    /** Starts a MIDI take stamped with the metronome's tempo and meter, on a clock from 0. */
    void startMidiTake();
    /** Ends the MIDI take and writes its file. */
    MidiTakeResult finishMidiTake();

    //==============================================================================
    // Video takes

    /** True from the start of a video take until its recorder reports the end. [[ any_thread ]] */
    bool videoTakeRunning() const noexcept;
    /** How far the running video take's sound has come, in seconds: the movie's own clock, which
        stands still while the audio device does. [[ message_thread ]] */
    double videoTakeSeconds() const noexcept;
    /** The container the next video take will have (".mp4", ".mov" or ".mov, ProRes 4444"). */
    juce::String videoContainerLabel() const;
    /** Asks the video take to end; the end arrives through the recorder (or at once without one). */
    void stopVideoTake();
    /** The file the last video take finished; empty when none. */
    juce::File finishedVideoFile() const;
    /** True once after a take stopped at its size limit. */
    bool takeSizeLimitHit() noexcept;
    /** A video error is waiting for the frame loop. [[ any_thread ]] */
    bool videoErrorWaiting() const noexcept;

    struct VideoError
    {
        juce::String text;
        bool explained = true; // the text speaks to the user, else only the log has it
    };
    /** The video error reported since the last call, if any. */
    std::optional<VideoError> takeVideoError();

    //==============================================================================
    /** Recomputes which record tracks are recorded; waits for a running take to end. */
    void rebuildRecordTracks();

    /** Rebuilds the record tracks when the routing changed and no take runs. */
    void rebuildRecordTracksIfIdle();

    /** The record tracks (0 to 3) some slot routes to, ascending. */
    juce::Array<int> activeRecordTracks() const;

    /** The last seconds of the record tracks into files; empty when nothing was written. */
    juce::Array<juce::File> grabClip();

    /** True while an audio, MIDI or video take runs. [[ any_thread ]] */
    bool anyTakeRunning() const;

    /** Restarts the clock a MIDI take stamps its events with. */
    void restartMidiTakeClock() noexcept;

    /** Bytes free where takes are saved (the replaceable reader first). */
    juce::int64 bytesFreeOn (const juce::File& folder) const;

    /** Whether this system can record video: makes the recorder on first use. */
    bool hasVideoRecorder();

    /** Binds a video take to the window behind nativeView; see the processor for the refusals. */
    bool startVideoRecording (void* nativeView, int titleBarPoints);

    /** Stops the video recorder; false when none was made. */
    bool stopVideoRecorder();

    /** The live output the frame loop keeps; empty until it makes one. */
    std::unique_ptr<LiveOutput>& liveOutput() noexcept;

    /** The folder video takes go to. */
    juce::File videoSaveDir() const;

    /** The video bitrate that keeps a take within its size budget; 0 when none applies. */
    juce::int64 videoBudgetBitrateBps() const;

    /** Logs a video error and hands it to the frame loop. */
    void reportVideoError (const juce::String& text);

    /** The rate takes are recorded at. */
    double sampleRate() const noexcept;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakesService)
};
