#pragma once

#include "platform/VideoRecorder.h"

/** A video recorder that keeps what it was asked and lets the test end the take through the
    callbacks it was given. With accept false it refuses like a recorder that cannot start. */
class FakeVideoRecorder final : public VideoRecorder
{
public:
    bool start (void* view, const Config& c, PullAudio pull, ErrorCallback error, StoppedCallback stopped) override
    {
        ++starts;
        nativeView = view;
        config = c;
        pullAudio = std::move (pull);
        onError = std::move (error);
        onStopped = std::move (stopped);
        if (! accept)
            onError ("Writing the video file failed: no encoder");
        return accept;
    }
    void stop() override { ++stops; }

    bool accept = true;
    int starts = 0, stops = 0;
    void* nativeView = nullptr;
    Config config;
    PullAudio pullAudio;
    ErrorCallback onError;
    StoppedCallback onStopped;
};
