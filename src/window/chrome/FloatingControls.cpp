/*
 * Keeps a small button window over the top right corner of an anchor component. The owner sets the
 * anchor and then calls wake, which places and shows the window and starts a timer. Each tick
 * follows the anchor's position and the application's active state, until the anchor is gone or no
 * longer showing; after that only another wake brings the window back.
 */
#include "window/chrome/FloatingControls.h"

#include "window/chrome/DesktopOverlay.h"

FloatingControls::FloatingControls()
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setVisible (false);

    button.style = IconTextButton::faceplate;
    button.icon = IconTextButton::focus;
    button.iconOnly = true;
    button.setTooltip ("Leave focus mode");
    button.setWantsKeyboardFocus (false);
    button.onClick = [this]
    {
        if (onLeave)
            onLeave();
    };
    addAndMakeVisible (button);

    setAlwaysOnTop (true);
}

FloatingControls::~FloatingControls()
{
    stopTimer();
    removeFromDesktop();
}

void FloatingControls::visibilityChanged()
{
    // A window on the desktop keeps a display-refresh timer running even while hidden, so the
    // controls are a desktop window only while they show.
    if (isVisible() && ! isOnDesktop())
        addToDesktop (kDesktopFlags);
    else if (! isVisible() && isOnDesktop())
        removeFromDesktop();
}

void FloatingControls::setAnchor (juce::Component* newAnchor, juce::Rectangle<int> area)
{
    anchor = newAnchor;
    anchorArea = area;
    place();
}

void FloatingControls::place()
{
    if (anchor == nullptr || anchorArea.getWidth() <= 0 || anchorArea.getHeight() <= 0)
        return;
    // For an anchor area of 800 by 600 at the origin, the square starts at (760, 8), which leaves
    // 12 px free at its right.
    const juce::Rectangle<int> square (anchorArea.getRight() - 40, anchorArea.getY() + 8, 28, 28);
    const auto onScreen = DesktopOverlay::areaOnScreen (*anchor, square);
    if (onScreen != getBounds())
        setBounds (onScreen);
}

void FloatingControls::wake()
{
    place();
    if (! isVisible() && DesktopOverlay::windowsAllowed())
    {
        setVisible (true);
        toFront (false);
    }
    // The timer starts even when the window may not show yet, since its ticks show the window once
    // the application becomes active.
    if (! isTimerRunning())
        startTimer (kTickMs);
}

void FloatingControls::resized()
{
    button.setBounds (getLocalBounds());
}

void FloatingControls::timerCallback()
{
    if (anchor == nullptr || ! anchor->isShowing())
    {
        stopTimer();
        setVisible (false);
        return;
    }
    // While the application is inactive the window is hidden but the timer runs on, so the window
    // can return without a new wake.
    if (! DesktopOverlay::followApplication (*this))
        return;
    place();
}
