#pragma once

// For files that define JUCE_GUI_BASICS_INCLUDE_XHEADERS before their first JUCE include.
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace X11Display
{
/** JUCE's connection to the X server, or nullptr while JUCE has none: never opens one. */
inline ::Display* existing()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace X11Display
#endif
