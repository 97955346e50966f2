// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "CompositorStandIn.h"

// The order matters: the owner needs its native window before the selection can be given to it.
// The final sync waits until the server has handled the request, so windows made afterwards find
// the selection owned.
CompositorStandIn::CompositorStandIn()
{
    owner.setBounds (0, 0, 4, 4);
    owner.addToDesktop (0);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    atom = x.xInternAtom (display, ("_NET_WM_CM_S" + juce::String (x.xDefaultScreen (display))).toRawUTF8(), False);
    x.xSetSelectionOwner (display, atom, (::Window) owner.getPeer()->getNativeHandle(), CurrentTime);
    x.xSync (display, False);
}

CompositorStandIn::~CompositorStandIn()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Given up while the owner's window still exists, since members are destroyed after this body.
    x.xSetSelectionOwner (display, atom, None, CurrentTime);
    x.xSync (display, False);
}
