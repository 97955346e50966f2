#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Collects what of a window has been asked to repaint since it was last taken, so a snapshot can
    paint only that. It listens through the framework's cached-image hook of the window's own
    component, which every repaint of the window and of its children reaches (the top-level
    component paints for its peer without the hook). Several watches of one window share one
    hook; the last one to go removes it. A window that already holds a cached image of another
    kind cannot be watched: changed() then reports the whole window every time.
    [[ message_thread ]] */
class WindowChanges
{
public:
    explicit WindowChanges (juce::Component& window);
    ~WindowChanges();

    /** Whether the hook is in place: false for a window holding another kind of cached image. */
    bool watching() const { return hook != nullptr; }

    /** What changed since the last take, in the window's coordinates, and forgets it. everything
        is set after a whole-window repaint, at first, and whenever the window cannot be watched. */
    struct Taken
    {
        bool everything = false;
        juce::RectangleList<int> areas;
    };
    Taken take();

    class Hook;

private:
    friend class Hook;
    Hook* hook = nullptr; // the window owns it; it clears this when it goes first
    bool everything = true;
    juce::RectangleList<int> areas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowChanges)
};
