#include "window/chrome/DesktopOverlay.h"

namespace DesktopOverlay
{
bool windowsAllowed()
{
    return juce::SystemStats::isRunningInAppExtensionSandbox() || juce::Process::isForegroundProcess();
}

juce::Rectangle<int> areaOnScreen (const juce::Component& c, juce::Rectangle<int> area)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        area += p->getPosition();
    return area;
}

bool followApplication (juce::Component& window)
{
    const bool allowed = windowsAllowed();
    if (allowed != window.isVisible())
    {
        window.setVisible (allowed);
        if (allowed)
            window.toFront (false);
    }
    return allowed;
}
} // namespace DesktopOverlay
