// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11WindowPlace.h"

#include "platform/X11Display.h"

namespace X11WindowPlace
{
std::optional<juce::Rectangle<int>> bounds (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    if (peer == nullptr || ! window.isOnDesktop() || X11Display::existing() == nullptr)
        return std::nullopt;

    // The same reading and conversion JUCE's peer makes when a move reaches it (a top-level
    // window has no parent window).
    const auto physical = juce::XWindowSystem::getInstance()->getWindowBounds ((::Window) peer->getNativeHandle(), 0);
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
#else
    juce::ignoreUnused (window);
    return std::nullopt;
#endif
}

std::optional<juce::Point<int>> topLeft (juce::Component& window)
{
    if (const auto area = bounds (window))
        return area->getPosition();
    return std::nullopt;
}
} // namespace X11WindowPlace
