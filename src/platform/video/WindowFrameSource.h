#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Pictures of one of the application's own windows, found by its native handle: a timer at the
    take's frame rate paints the window's component straight into a picture of the output size,
    so no second scaling pass is needed. Alpha is kept for an alpha take; otherwise the picture is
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

    /** The component of the peer whose native handle is nativeView, or null. */
    static juce::Component* findWindow (void* nativeView);

private:
    void timerCallback() override;
    juce::Image nextPicture();

    void* const view;
    juce::Component::SafePointer<juce::Component> window;
    juce::Rectangle<int> area;
    int width = 0, height = 0;
    bool keepAlpha = false;
    PictureCallback deliver;
    std::vector<juce::Image> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFrameSource)
};
