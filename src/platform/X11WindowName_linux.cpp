// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11WindowName.h"

#include "platform/X11Display.h"

X11WindowName::X11WindowName (juce::Component& w)
    : window (w)
{
    window.addComponentListener (this);
    apply (window);
}

X11WindowName::~X11WindowName()
{
    window.removeComponentListener (this);
}

// JUCE sets its own lossy name first (in setName, and when it makes the window's peer); the
// listener runs after it and puts the whole name back.
void X11WindowName::componentNameChanged (juce::Component&) { apply (window); }

void X11WindowName::componentParentHierarchyChanged (juce::Component&) { apply (window); }

bool X11WindowName::apply (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = X11Display::existing();
    if (peer == nullptr || ! window.isOnDesktop() || display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto handle = (::Window) peer->getNativeHandle();
    const auto utf8 = x.xInternAtom (display, "UTF8_STRING", False);
    const auto name = window.getName();
    const auto* bytes = reinterpret_cast<const unsigned char*> (name.toRawUTF8());
    const auto size = (int) name.getNumBytesAsUTF8();

    for (const auto* property : { "WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        x.xChangeProperty (display, handle, x.xInternAtom (display, property, False), utf8, 8, PropModeReplace, bytes, size);

    x.xFlush (display);
    return true;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}
