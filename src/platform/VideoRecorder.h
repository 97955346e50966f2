#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** Records takes of the application's own window, with the take's audio pulled from the engine.

    The main window creates one on the first video take; the processor owns it and stops it at
    teardown. A take ends through onStopped or onError, both called on the message thread.
*/
class VideoRecorder
{
public:
    struct Config
    {
        int maxShortSidePx = 0; // 0 = the window's own size
        int titleBarPoints = 0;
        int fps = 60;
        bool includeAudio = true;
        double audioSampleRate = 48000.0;
        int numAudioTracks = 1;
        juce::File output;
        bool alphaChannel = false;
        int alphaCodec = 0;           // an id of alphaCodecs()
        juce::int64 maxFileBytes = 0; // 0 = no cap
        int videoBitrateBps = 0;      // 0 = the recorder's choice
        int audioBitrateBps = 0;      // 0 = the recorder's choice
        /** Where in the take's sound the picture just painted belongs: the frames of audio,
            counted from the first frame the pull delivers, at which the music the window shows
            was taken. Called on the message thread right after each picture is painted. Null
            places pictures by the wall clock. */
        std::function<juce::int64()> pictureSoundFrame;
        /** Whether the picture just placed is the first to show the notes it shows (asked right
            after pictureSoundFrame): past its depth the hand-off to the encoder drops another. */
        std::function<bool()> pictureShowsNewNotes;
    };

    /** One alpha-channel codec the platform offers. */
    struct AlphaCodec
    {
        int id = 0;
        juce::String name;
        juce::String note;
    };

    /** Fills dest with up to frames interleaved frames, the ones after those of the last pull in
        the order the engine made them; returns how many it delivered. */
    using PullAudio = std::function<int (float* dest, int frames)>;
    using ErrorCallback = std::function<void (const juce::String& message)>;
    using StoppedCallback = std::function<void (const juce::File& file, bool wroteFile, bool stoppedAtSizeCap)>;

    virtual ~VideoRecorder() = default;

    /** The platform's recorder, or null where video recording is unavailable. */
    static std::unique_ptr<VideoRecorder> create();

    /** The alpha codecs offered, in menu order; a saved id not listed means the first row. */
    static std::vector<AlphaCodec> alphaCodecs();

    /** Starts a take of the window behind nativeView. Returns false when it cannot start, after
        reporting the reason through onError. [[ message_thread ]] */
    virtual bool start (void* nativeView, const Config& config, PullAudio pullAudio, ErrorCallback onError, StoppedCallback onStopped) = 0;

    /** Asks a running take to end; the end arrives through onStopped or onError. Harmless when
        stopping already or idle. [[ message_thread ]] */
    virtual void stop() = 0;
};
