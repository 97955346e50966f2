// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11EventWake.h"

#include "platform/X11Display.h"

#if JUCE_LINUX || JUCE_BSD
// The event loop's hook for running one descriptor's handler outside its own poll.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace X11EventWake
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    bool eventsWait (::Display* display)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    }

    bool deliveryPosted = false; // message thread only
} // namespace

bool wake()
{
    auto* display = X11Display::existing();
    if (display == nullptr || ! eventsWait (display))
        return false;
    if (deliveryPosted)
        return true;

    // Posted, not run here: a handler may close or rebuild the window whose frame or paint is on
    // the stack. A message on JUCE's own queue cannot be read away as a sent X event can.
    deliveryPosted = true;
    juce::MessageManager::callAsync ([]
                                     {
                                         deliveryPosted = false;
                                         if (auto* now = X11Display::existing(); now != nullptr && eventsWait (now))
                                             juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (now)); });
    return true;
}
#else
bool wake()
{
    return false;
}
#endif
} // namespace X11EventWake
