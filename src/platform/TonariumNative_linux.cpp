// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/TonariumNative.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::ResizableWindow* resizableWindowOf (juce::Component* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* own = dynamic_cast<juce::ResizableWindow*> (window))
        return own;
    return window->findParentComponentOfClass<juce::ResizableWindow>();
}
} // namespace

bool TonariumNative::isFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    return resizable != nullptr && resizable->isFullScreen();
}

void TonariumNative::toggleFullScreen (juce::Component* window)
{
    if (auto* resizable = resizableWindowOf (window))
        resizable->setFullScreen (! resizable->isFullScreen());
}

bool TonariumNative::seeThroughDesktopWindows()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto selection = "_NET_WM_CM_S" + juce::String (x.xDefaultScreen (display));
    const auto atom = x.xInternAtom (display, selection.toRawUTF8(), False);
    return atom != None && x.xGetSelectionOwner (display, atom) != None;
#else
    return true;
#endif
}
