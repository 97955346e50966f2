/*
 * Draws a checkerboard in a desktop window that shadows another window. `follow` registers as a
 * listener on the target, whose moves and resizes then reposition the backdrop and whose coming to
 * front restacks it; the timer callback repeats both as a catch-up. The target is held weakly and
 * dropped when it is deleted.
 */
#include "window/chrome/CanvasBackdrop.h"

#include "window/chrome/DesktopOverlay.h"

#include "platform/X11WindowStack.h"

CanvasBackdrop::CanvasBackdrop()
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setVisible (false);
    addToDesktop (kDesktopFlags);
}

CanvasBackdrop::~CanvasBackdrop()
{
    stopTimer();
    if (target != nullptr)
        target->removeComponentListener (this);
    removeFromDesktop();
    tile = {};
}

void CanvasBackdrop::follow (juce::Component* window)
{
    // Following the same window again keeps the registration; only a different target is left.
    if (target != nullptr && target.get() != window)
        target->removeComponentListener (this);
    target = window;
    if (window != nullptr)
    {
        window->addComponentListener (this); // adding twice keeps one registration
        placeOverTarget();
    }
}

juce::Colour CanvasBackdrop::contrastShade() const
{
    return colour.contrasting (kContrast);
}

void CanvasBackdrop::rebuildTile()
{
    tile = juce::Image (juce::Image::ARGB, kTileSize, kTileSize, false);
    juce::Graphics g (tile);
    g.setColour (colour);
    g.fillAll();
    g.setColour (contrastShade());
    const int half = kTileSize / 2;
    // Two opposite 14 px squares take the second shade, so repeated tiles join into a
    // checkerboard.
    g.fillRect (0, 0, half, half);
    g.fillRect (half, half, half, half);
}

void CanvasBackdrop::paint (juce::Graphics& g)
{
    // Only a missing tile is built here. After a change of `colour` rebuildTile has to be called,
    // or the old shades stay.
    if (tile.isNull())
        rebuildTile();
    g.setTiledImageFill (tile, 0, 0, 1.0f);
    g.fillAll();
}

void CanvasBackdrop::placeOverTarget()
{
    if (target == nullptr || ! target->isShowing())
        return;
    const auto onScreen = DesktopOverlay::areaOnScreen (*target, target->getLocalBounds());
    if (onScreen != getBounds())
        setBounds (onScreen);
}

void CanvasBackdrop::timerCallback()
{
    placeOverTarget();
    const int n = tickCount;
    tickCount = n + 1;
    // True on the tenth tick, when n is 9; the count then starts over.
    if (n >= 9)
    {
        tickCount = 0;
        putBehindTarget();
    }
}

void CanvasBackdrop::componentMovedOrResized (juce::Component&, bool, bool)
{
    placeOverTarget();
}

void CanvasBackdrop::componentBroughtToFront (juce::Component&)
{
    putBehindTarget();
}

bool CanvasBackdrop::putBehindTarget()
{
    // Not Component::toBehind: JUCE 7 raises the window it is asked to put behind on X11.
    return target != nullptr && isVisible() && X11WindowStack::putDirectlyBelow (*this, *target);
}

void CanvasBackdrop::componentBeingDeleted (juce::Component&)
{
    stopTimer();
    target = nullptr;
    setVisible (false);
}
