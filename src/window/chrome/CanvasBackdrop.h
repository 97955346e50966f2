#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An opaque desktop window kept directly behind the main window and over its screen rectangle,
    filled with a 28 px checkerboard of the canvas background colour and a slightly contrasting
    shade, so the transparent parts of the main window show the checkerboard. It follows the
    window through the listener at once and through a 100 ms timer as a catch-up, and restacks
    itself behind it once a second and whenever the window comes to front. [[ message_thread ]]
*/
class CanvasBackdrop : public juce::Component,
                       public juce::Timer,
                       public juce::ComponentListener
{
public:
    static constexpr int kTileSize = 28;
    static constexpr int kTickMs = 100;
    static constexpr float kContrast = 0.055f;
    static constexpr int kDesktopFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                         | juce::ComponentPeer::windowIgnoresKeyPresses;

    CanvasBackdrop();
    ~CanvasBackdrop() override;

    juce::Image tile;
    juce::WeakReference<juce::Component> target;
    juce::Colour colour { 0xFF000000 };
    int tickCount = 0;

    /** Follows a window: listens to it (leaving a previous, different one) and places itself
        over it when it is showing. */
    void follow (juce::Component* window);

    /** Stacks the backdrop's window directly below the target's while both are shown; false when
        that could not be done. */
    bool putBehindTarget();

    /** Rebuilds the tile from `colour`. */
    void rebuildTile();

    /** The tile's second shade: `colour` with black laid over it at 0.055 when it is bright,
        else with white. */
    juce::Colour contrastShade() const;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    void componentMovedOrResized (juce::Component& c, bool moved, bool resized) override;
    void componentBroughtToFront (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

private:
    void placeOverTarget();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasBackdrop)
};
