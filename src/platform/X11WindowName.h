#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a top-level window's name whole on X, in UTF-8 whatever the locale.

    JUCE hands the title to Xlib's locale-dependent text conversion, which in the C locale (a
    program that never calls setlocale) drops every character outside ASCII: "Tonarium — file.mid"
    reaches the desktop as "Tonarium  file.mid". It also sets no _NET_WM_NAME, the name desktops
    prefer. While it lives, this sets WM_NAME, WM_ICON_NAME, _NET_WM_NAME and _NET_WM_ICON_NAME to
    the component's name as UTF8_STRING, again whenever the name changes or the window is made
    anew. A no-op without an X display. [[ message_thread ]]
*/
class X11WindowName final : private juce::ComponentListener
{
public:
    explicit X11WindowName (juce::Component& window);
    ~X11WindowName() override;

    /** Sets the four names of the window's X window now; false when it has none. */
    static bool apply (juce::Component& window);

private:
    void componentNameChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (X11WindowName)
};
