#pragma once

#include "look/LookContext.h"
#include "window/prompts/Toast.h"
#include "window/takes/RecBadge.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The see-through layer that carries the toast and the recording badge over the main window's
    canvas area. In the standalone application it is a window of its own, always on top, that
    follows the area on screen and shows only while the application is active; in plug-in builds
    it is a child of the main window laid over the area. Its 33 ms timer runs from `wake` until
    neither child is visible. As a window of its own it paints in the look its owner hands it.
    [[ message_thread ]]
*/
class RecordOverlay : public juce::Component,
                      public juce::Timer,
                      public juce::FileDragAndDropTarget,
                      public LookContext::Carrier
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

    /** How long a toast shows: a note, and a failure the user must read to the end. */
    static constexpr int kToastMs = 3000;
    static constexpr int kLongToastMs = 6000;

    /** Shows text in the toast for that long (at least 1 ms), cancelling a fade in progress. */
    void showToast (const juce::String& text, int milliseconds = kToastMs);

    /** The same for what failed or was cut short: marked as a warning, never with the tick. */
    void showWarning (const juce::String& text, int milliseconds = kLongToastMs);

    void resized() override;
    void timerCallback() override;

    /** As a window of its own it lies over the main window, so the system hands it the files
        dragged over that area: it passes them on to the anchor (or the first of its parents
        that takes files), coordinates included. As a child it takes no part in a drag. */
    bool hitTest (int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void showMessage (const juce::String& text, int milliseconds, bool warning);

    void place();
    juce::FileDragAndDropTarget* dropTarget() const;
    juce::Point<int> inTarget (int x, int y) const;
    void showWithoutFocus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordOverlay)
};
