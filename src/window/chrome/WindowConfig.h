#pragma once

#include "window/chrome/CanvasBackdrop.h"
#include "window/chrome/CanvasPicture.h"
#include "window/chrome/ContentAspectConstrainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PrefsService;
class TakesService;

/** The window around the main content: its one-time configuration in the standalone shell, the
    aspect lock, the content size (applied, kept on screen and saved after a user's resize), and
    the background switching between opaque and transparent with the backdrop behind it and the
    canvas picture in it. Only the standalone shell's window is moved, sized or made transparent;
    elsewhere the host owns the window and only the content's own size changes.
    The content outlives this object. [[ message_thread ]]
*/
class WindowConfig
{
public:
    /** What the rest of the window does when the window changes. Empty hooks are skipped. */
    struct Hooks
    {
        std::function<void()> userResized;                 // a user's resize once the tracker is armed, out of full screen
        std::function<void (bool transparent)> background; // the background as it is after a wanted change
        std::function<void()> raiseOverlays;               // the native window was rebuilt: overlays and options to the front
        std::function<bool()> canvasEditing;               // the backdrop takes the edit colour
        std::function<bool()> inDisplayRefresh;            // the native window must not be rebuilt now
    };

    WindowConfig (juce::Component& content, bool standalone, PrefsService& prefs, TakesService& takes, Hooks hooks);
    /** Gives the window back the constrainer it had before the aspect lock. */
    ~WindowConfig();

    //==============================================================================
    // Configuration and the content size.

    /** The content is built: from now on its sizes are tracked. A plug-in's window is armed at
        once; the standalone window once configured. */
    void contentBuilt();

    /** A document window now encloses the content: sizes it to the layout inside its borders. */
    void windowArrived (juce::DocumentWindow& window);

    /** Configures the window now and once more after the messages already posted, then arms
        the resize tracker. */
    void configureNowAndOnceMore();

    /** Configures the enclosing window once: the aspect lock and the layout's content size.
        Nothing without a sized document window, or after it ran. */
    void configureDeferred();

    /** The frame's step: waits up to 30 frame units after the window arrived for the
        configuration, then arms the resize tracker. */
    void awaitConfiguration (double frameUnits);

    /** Saves the content's resizes from now on, starting from its size as it is now. */
    void armResizeTracker();

    /** Called by the content's layout pass: a user's resize after configuration is saved, a
        full-screen window's size is not the layout's, any other is logged. */
    void trackContentSize();

    /** Whether the window covers the whole of its display, as full screen does. */
    bool coversItsDisplay() const;

    /** The layout's content size, and its ratio: 0 unlocks. A resize applies the ratio to the
        window's current width. */
    void applyAspectRatio (double ratio, bool resizeNow);
    void applyContentSize (int width, int height, bool keepCentre);
    void ensureWindowOnScreen();

    /** The size a layout asked for; the size last tracked becomes it too. Applied at once when
        applyNow, keeping the window's centre. */
    void setLayoutContentSize (juce::Point<int> size, bool applyNow);

    double aspectRatio() const { return ratio; }
    juce::Point<int> layoutContentSize() const { return layoutSize; }
    juce::Point<int> lastContentSize() const { return lastSize; }
    bool configureRequested() const { return windowConfigureRequested; }
    bool tracksContentSize() const { return contentReady; }
    bool configured() const { return windowConfigureDone; }
    bool resizeTrackerArmed() const { return trackerArmed; }
    bool aspectLockInstalled() const { return lockInstalled; }
    bool resizeSuppressed() const { return suppressed; }
    const ContentAspectConstrainer& aspectConstrainer() const { return constrainer; }

    //==============================================================================
    // The background.

    /** The frame's step: carries out a wanted change of background, posted once when the frame
        runs inside the display refresh. */
    void upkeepTransparency();

    /** Makes the window's background transparent or opaque; true when it now has the wanted
        one, false outside the standalone window, without a window or during a video take. */
    bool setTransparentBackground (bool on);

    /** Gives the window `window` the background of the current state and theme: clear while
        the background is transparent, else the theme's window colour, which the frame around the
        content shows. Called when the theme is applied. */
    void applyWindowBackground (juce::DocumentWindow& window) const;

    /** The frame's step: the backdrop follows the canvas colour. */
    void updateBackdropColour();

    /** The canvas background picture over the canvas area; only an opaque window shows it. */
    void paintCanvasPicture (juce::Graphics& g, juce::Rectangle<int> canvasArea);

    bool transparentBackground() const { return transparent; }
    bool transparencyChangePending() const { return changePending; }
    int transparencyChangesPosted() const { return changesPosted; }
    const CanvasBackdrop* backdrop() const { return backdropWindow.get(); }
    const CanvasPicture& canvasPicture() const { return picture; }

private:
    juce::ResizableWindow* shellWindow() const;
    bool transparencyChangeWanted() const;
    void applyWantedTransparency();
    void showBackdropBehind (juce::DocumentWindow& window);
    /** The canvas colour setting, else the theme's canvas colour. */
    juce::Colour backdropColour() const;

    juce::Component& content;
    const bool standalone;
    PrefsService& prefs;
    TakesService& takes;
    Hooks hooks;

    ContentAspectConstrainer constrainer;
    double ratio = 0.0; // 0 = free
    juce::ComponentBoundsConstrainer* constrainerBeforeLock = nullptr;
    bool lockInstalled = false;

    bool contentReady = false; // content sizes are tracked from then
    juce::Point<int> layoutSize { 1100, 740 };
    bool windowConfigureRequested = false;
    double configureWaitUnits = 0.0;
    bool windowConfigureDone = false;
    bool trackerArmed = false;
    juce::Point<int> lastSize { 0, 0 };
    bool suppressed = false; // a programmatic window rebuild: sizes are logged, not saved

    bool transparent = false;   // the window currently has a transparent background
    bool changePending = false; // a posted transparency change has not run yet
    int changesPosted = 0;
    std::unique_ptr<CanvasBackdrop> backdropWindow; // behind the window while its background is transparent
    CanvasPicture picture;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WindowConfig)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowConfig)
};
