/*
 * Helpers for windows that float above the main one, covering when they may show, how they come
 * forward and where they lie on the screen. They keep no state, so a caller has to ask again
 * whenever the active application or the positions may have changed.
 */
#include "window/chrome/DesktopOverlay.h"

#include "platform/TonariumNative.h"

namespace DesktopOverlay
{
bool windowsAllowed()
{
    return juce::SystemStats::isRunningInAppExtensionSandbox() || juce::Process::isForegroundProcess();
}

void raise (juce::Component& overlay)
{
    if (overlay.isOnDesktop())
        TonariumNative::bringToFront (&overlay, TonariumNative::Focus::leave);
    else
        overlay.toFront (false);
}

// With a window at (100, 50), a child at (10, 20) and an area at (5, 5) in that child, the result
// starts at (115, 75); the size stays the same.
juce::Rectangle<int> areaOnScreen (const juce::Component& c, juce::Rectangle<int> area)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        area += p->getPosition();
    return area;
}

bool followApplication (juce::Component& window)
{
    const bool allowed = windowsAllowed();
    // Acts only when the answer changes, so repeated calls from a timer do not keep raising the
    // window.
    if (allowed != window.isVisible())
    {
        window.setVisible (allowed);
        if (allowed)
            window.toFront (false);
    }
    return allowed;
}
} // namespace DesktopOverlay
