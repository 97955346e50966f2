#pragma once

#include "window/RecBadge.h"
#include "window/Toast.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The see-through layer that carries the toast and the recording badge over the main window's
    canvas area. In the standalone application it is a window of its own, always on top, that
    follows the area on screen and shows only while the application is active; in plug-in builds
    it is a child of the main window laid over the area. Its 33 ms timer runs from `wake` until
    neither child is visible. [[ message_thread ]]
*/
class RecordOverlay : public juce::Component,
                      public juce::Timer
{
public:
    static constexpr int kTickMs = 33;
    static constexpr int kDesktopFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                         | juce::ComponentPeer::windowIgnoresKeyPresses;

    explicit RecordOverlay (bool desktopMode);
    ~RecordOverlay() override;

    const bool desktopMode;
    juce::WeakReference<juce::Component> anchor;
    juce::Rectangle<int> anchorArea; // in the anchor's coordinates
    int topInset = 0;                // extra distance of the toast from the area's top
    Toast toast;
    RecBadge badge;

    void setAnchor (juce::Component* newAnchor, juce::Rectangle<int> area, int newTopInset);

    /** Places the overlay, shows it where allowed and starts the timer. */
    void wake();

    /** Shows text in the toast for that long (at least 1 ms), cancelling a fade in progress. */
    void showToast (const juce::String& text, int milliseconds);

    void resized() override;
    void timerCallback() override;

    /** Whether a desktop window may show now: inside an app-extension sandbox, or while the
        application is the active one. */
    static bool desktopWindowsAllowed();

    /** Makes a desktop window's visibility follow `desktopWindowsAllowed`, bringing it to front
        (without focus) when it appears; returns whether it may show. */
    static bool followApplication (juce::Component& window);

    /** An area of a component in screen coordinates: the positions of the component and of each
        of its ancestors added in turn (the top-level window's is its screen position). */
    static juce::Rectangle<int> areaOnScreen (const juce::Component& c, juce::Rectangle<int> area);

private:
    void place();
    void showWithoutFocus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordOverlay)
};
