/*
 * Reads and switches full screen through the nearest ResizableWindow, which is the component
 * itself or an ancestor of it. Inside a host that provides no such window the query gives false
 * and the toggle does nothing.
 */
#include "window/TonariumNative.h"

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
