#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Where the pictures of a video take come from. The recorder starts it with the take's frame rate;
    the source calls back with each new picture of the window and its capture time. */
class VideoFrameSource
{
public:
    /** The window's size in points and its pixels per point. */
    struct Geometry
    {
        int widthPoints = 0;
        int heightPoints = 0;
        double scale = 1.0;
    };

    /** A picture of the window (alpha kept when the take asked for it) and the time it was taken,
        in seconds on Time::getMillisecondCounterHiRes's clock. */
    using PictureCallback = std::function<void (const juce::Image& picture, double seconds)>;

    virtual ~VideoFrameSource() = default;

    /** The window behind the take's native view; false when there is none. [[ message_thread ]] */
    virtual bool geometry (Geometry& out) = 0;

    /** Starts delivering pictures of the area (in points) at up to fps per second, each scaled to
        outWidth × outHeight pixels. False with a sentence in error when it cannot. [[ message_thread ]] */
    virtual bool start (juce::Rectangle<int> areaPoints, int outWidth, int outHeight, int fps, bool alpha, PictureCallback onPicture, juce::String& error) = 0;

    /** No callback runs once this returns. [[ message_thread ]] */
    virtual void stop() = 0;
};

/** Writes one movie file: one constant-frame-rate video track and stereo audio tracks. The recorder
    calls open, then the video calls (writeVideoFrame, readyForVideo) from one thread while the
    audio calls (writeAudio, readyForAudio) come from another, and finish once both are done; so a
    writer takes a picture and a chunk of sound at the same time. bytesWritten is called from any
    thread. */
class MovieWriter
{
public:
    enum class Container
    {
        mpeg4,
        quickTime
    };

    struct Settings
    {
        juce::File file;
        Container container = Container::quickTime;
        int width = 0, height = 0; // even, in pixels
        int fps = 60;
        bool alpha = false;
        int alphaCodec = 0;      // an id of VideoRecorder::alphaCodecs()
        int videoBitrateBps = 0; // 0 = the codec's quality default
        int audioTracks = 0;     // stereo tracks; 0 = no audio
        double sampleRate = 48000.0;
        int audioBitrateBps = 0;       // per track
        juce::StringArray trackTitles; // one per audio track
    };

    virtual ~MovieWriter() = default;

    /** Creates the file and its tracks. False with one explaining sentence in error. */
    virtual bool open (const Settings& settings, juce::String& error) = 0;

    /** Writes the picture as frame number frameIndex (time = frameIndex / fps). */
    virtual bool writeVideoFrame (const juce::Image& picture, juce::int64 frameIndex, juce::String& error) = 0;

    /** Appends interleaved stereo frames to one track; startFrame counts samples from the movie's start. */
    virtual bool writeAudio (int track, const float* interleavedStereo, int frames, juce::int64 startFrame, juce::String& error) = 0;

    /** readyForVideo is false while the encoder would rather take no new picture now: the
        recorder then repeats the last picture it wrote, which a writer always takes, so the
        picture track keeps up with the sound. readyForAudio false: the recorder keeps the audio
        and offers it again later. */
    virtual bool readyForVideo() { return true; }
    virtual bool readyForAudio (int /*track*/) { return true; }

    /** Bytes in the file so far; safe from any thread. */
    virtual juce::int64 bytesWritten() const = 0;

    /** Flushes the encoders and closes the file. False with a sentence when the file is not whole. */
    virtual bool finish (juce::String& error) = 0;
};
