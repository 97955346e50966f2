#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** What a test learns of one fake movie, and the failures it asks for. It outlives the writer,
    which the recorder owns; the recorder writes from its two threads, so every field is guarded. */
struct FakeMovie
{
    struct Frame
    {
        juce::int64 index;
        juce::Image picture;
    };
    struct Chunk
    {
        int track;
        juce::int64 startFrame;
        std::vector<float> samples; // interleaved stereo
    };

    mutable std::mutex lock;
    bool opened = false, finished = false;
    int finishCalls = 0;
    MovieWriter::Settings settings;
    std::vector<Frame> frames;
    std::vector<Chunk> chunks;

    // Asked of the writer; set before the take or under the lock.
    juce::String openError;     // non-empty: open fails with it
    juce::int64 failFrame = -1; // the frame index whose write fails
    int videoWriteMs = 0;       // each new picture's write takes this long, as a slow encoder's;
                                // a repeat of the last picture costs nothing, as in the real writer
    bool videoReady = true;
    std::vector<bool> audioReady; // per track; missing means ready
    bool finishFails = false;
    std::atomic<juce::int64> bytes { 0 };
    juce::WaitableEvent finishGate { true }; // finish waits for it
    FakeMovie() { finishGate.signal(); }

    std::vector<Frame> framesCopy() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return frames;
    }
    std::vector<Chunk> chunksCopy() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return chunks;
    }
    bool isFinished() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return finished;
    }
};

/** A movie writer that records into a FakeMovie. */
class FakeMovieWriter final : public MovieWriter
{
public:
    explicit FakeMovieWriter (std::shared_ptr<FakeMovie> movieToFill)
        : movie (std::move (movieToFill))
    {
    }

    bool open (const Settings& s, juce::String& error) override
    {
        const std::lock_guard<std::mutex> guard (movie->lock);
        movie->settings = s;
        if (movie->openError.isNotEmpty())
        {
            error = movie->openError;
            return false;
        }
        movie->opened = true;
        return true;
    }

    bool writeVideoFrame (const juce::Image& picture, juce::int64 frameIndex, juce::String& error) override
    {
        const bool repeat = picture.getPixelData() == lastPicture.getPixelData();
        lastPicture = picture;
        if (movie->videoWriteMs > 0 && ! repeat) // outside the lock: the sound is written meanwhile
            std::this_thread::sleep_for (std::chrono::milliseconds (movie->videoWriteMs));
        const std::lock_guard<std::mutex> guard (movie->lock);
        if (frameIndex == movie->failFrame)
        {
            error = "disk full";
            return false;
        }
        movie->frames.push_back ({ frameIndex, picture });
        return true;
    }

    bool writeAudio (int track, const float* interleavedStereo, int frames, juce::int64 startFrame, juce::String&) override
    {
        const std::lock_guard<std::mutex> guard (movie->lock);
        movie->chunks.push_back ({ track, startFrame, std::vector<float> (interleavedStereo, interleavedStereo + 2 * frames) });
        return true;
    }

    bool readyForVideo() override
    {
        const std::lock_guard<std::mutex> guard (movie->lock);
        return movie->videoReady;
    }

    bool readyForAudio (int track) override
    {
        const std::lock_guard<std::mutex> guard (movie->lock);
        return track >= (int) movie->audioReady.size() || movie->audioReady[(size_t) track];
    }

    juce::int64 bytesWritten() const override { return movie->bytes.load(); }

    bool finish (juce::String& error) override
    {
        movie->finishGate.wait (-1);
        const std::lock_guard<std::mutex> guard (movie->lock);
        ++movie->finishCalls;
        if (movie->finishFails)
        {
            error = "trailer not written";
            return false;
        }
        movie->finished = true;
        return true;
    }

private:
    std::shared_ptr<FakeMovie> movie;
    juce::Image lastPicture; // the video thread's own
};

/** A window that a test pictures by hand: push() delivers a picture as the real source would,
    on the message thread, while started. */
class FakeFrameSource final : public VideoFrameSource
{
public:
    struct Record
    {
        Geometry window { 1000, 700, 1.0 };
        bool hasWindow = true;
        juce::String startError; // non-empty: start fails with it
        int starts = 0, stops = 0;
        juce::Rectangle<int> area;
        int width = 0, height = 0, fps = 0;
        bool alpha = false;
        PictureCallback onPicture;

        void push (const juce::Image& picture, double seconds) const
        {
            if (onPicture != nullptr)
                onPicture (picture, seconds);
        }
    };

    explicit FakeFrameSource (std::shared_ptr<Record> r)
        : record (std::move (r))
    {
    }

    bool geometry (Geometry& out) override
    {
        out = record->window;
        return record->hasWindow;
    }

    bool start (juce::Rectangle<int> areaPoints, int outWidth, int outHeight, int framesPerSecond, bool withAlpha, PictureCallback callback, juce::String& error) override
    {
        ++record->starts;
        if (record->startError.isNotEmpty())
        {
            error = record->startError;
            return false;
        }
        record->area = areaPoints;
        record->width = outWidth;
        record->height = outHeight;
        record->fps = framesPerSecond;
        record->alpha = withAlpha;
        record->onPicture = std::move (callback);
        return true;
    }

    void stop() override
    {
        ++record->stops;
        record->onPicture = nullptr;
    }

private:
    std::shared_ptr<Record> record;
};
