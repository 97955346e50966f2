#pragma once

#include "platform/video/VideoTakeSeams.h"
#include "platform/video/WindowChanges.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Pictures of one of the application's own windows, found by its native handle: a timer paints
    the window's component straight into a picture of the output size, so no second scaling pass
    is needed. It paints as soon as each frame's moment on the movie's grid (whole multiples of
    1/fps on the pictures' clock) has come, so a picture shows the window as it was at its frame's
    start and not up to a frame later. Alpha is kept for an alpha take; otherwise the picture is
    opaque on black.

    A few pictures are kept and reused once the take has let go of them. With onlyChanges on,
    each is brought up to date by painting only what the window was asked to repaint since that
    picture was last painted (WindowChanges), and a frame in which nothing changed paints
    nothing: a window where little moves costs little. */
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

    /** Paints only what changed, and nothing when nothing did (see above); off, every frame is
        painted whole and delivered. Set before start. */
    bool onlyChanges = false;

    /** With onlyChanges, a frame in which nothing changed delivers the last picture again,
        unpainted, where it would deliver nothing: a video take's slots then close on time, and a
        gap between its pictures still means the window was held up. Set before start. */
    bool repeatUnchanged = false;

    /** The area of the last picture painted, in its pixels; the whole picture after a full
        paint, empty when nothing was painted. For tests. */
    juce::RectangleList<int> lastPainted;

    /** How long after nowMs the frame grid's next moment comes, in whole milliseconds, at
        least 1. */
    static int msToNextFrame (double nowMs, int fps);

    /** The component of the peer whose native handle is nativeView, or null. */
    static juce::Component* findWindow (void* nativeView);

private:
    /** A kept picture and what of it is older than the window. */
    struct Kept
    {
        juce::Image image;
        bool allStale = true;
        juce::RectangleList<int> stale; // in the picture's pixels
    };

    void timerCallback() override;
    Kept& nextPicture();
    juce::RectangleList<int> toPicture (const juce::RectangleList<int>& windowAreas) const;

    void* const view;
    juce::Component::SafePointer<juce::Component> window;
    juce::Rectangle<int> area;
    int width = 0, height = 0;
    int framesPerSecond = 0;
    juce::int64 lastFrame = -1; // the grid frame the last picture was painted for
    bool keepAlpha = false;
    PictureCallback deliver;
    std::vector<Kept> pool;
    Kept spare;             // painted whole when every kept picture is still in use
    int lastDelivered = -1; // index into pool; -1 for none or the spare
    std::unique_ptr<WindowChanges> changes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFrameSource)
};
