#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Pictures of one of the application's own windows, found by its native handle: a timer paints
    the window's component straight into a picture of the output size, so no second scaling pass
    is needed. It paints as soon as each frame's moment on the movie's grid (whole multiples of
    1/fps on the pictures' clock) has come, so a picture shows the window as it was at its frame's
    start and not up to a frame later. Alpha is kept for an alpha take; otherwise the picture is
    opaque on black. A few pictures are reused once the take has let go of them. */
class WindowFrameSource final : public VideoFrameSource,
                                private juce::Timer
{
public:
    /** nativeView is the handle of the window's peer; the window may close at any time. */
    explicit WindowFrameSource (void* nativeView);
    ~WindowFrameSource() override;

    bool geometry (Geometry& out) override;
    bool start (juce::Rectangle<int> areaPoints, int outWidth, int outHeight, int fps, bool alpha, PictureCallback onPicture, juce::String& error) override;
    void stop() override;

    /** Paints one picture now, as the timer does. [[ message_thread ]] */
    void capture();

    /** How long after nowMs the frame grid's next moment comes, in whole milliseconds, at
        least 1. */
    static int msToNextFrame (double nowMs, int fps);

    /** The component of the peer whose native handle is nativeView, or null. */
    static juce::Component* findWindow (void* nativeView);

private:
    void timerCallback() override;
    juce::Image nextPicture();

    void* const view;
    juce::Component::SafePointer<juce::Component> window;
    juce::Rectangle<int> area;
    int width = 0, height = 0;
    int framesPerSecond = 0;
    juce::int64 lastFrame = -1; // the grid frame the last picture was painted for
    bool keepAlpha = false;
    PictureCallback deliver;
    std::vector<juce::Image> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFrameSource)
};
