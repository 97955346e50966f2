#pragma once

namespace juce
{
class Component;
}

/** Where the top-level X window that holds a component's window (the window itself, or the
    frame a window manager put round it) stands among the root window's children, as XQueryTree
    lists them from bottom to top; -1 when it has none on the display. Asked of the server
    through the framework's own connection, so every request made before has been seen. */
int x11StackingIndex (juce::Component& component);

/** Raises the component's own X window over its siblings, as another program could. */
void x11Raise (juce::Component& component);
