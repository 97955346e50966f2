#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where windows stand on the X display, as xwininfo reads it: for tests that a window is raised
    above another (bottom-to-top order is what the display shows, whatever the framework thinks). */
namespace WindowStacking
{
/** The output of a command, or nothing when it could not run. */
inline juce::String outputOf (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, juce::ChildProcess::wantStdOut) ? process.readAllProcessOutput() : juce::String();
}

/** The X window of a component's top-level window, as xwininfo takes it. */
inline juce::String idOf (juce::Component& window)
{
    auto* peer = window.getTopLevelComponent()->getPeer();
    return peer != nullptr ? "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle()) : juce::String();
}

/** The root window's child that holds the window: itself, or the frame a window manager put round it. */
inline juce::String topLevelOf (juce::Component& window)
{
    auto id = idOf (window);
    const auto root = outputOf ({ "xwininfo", "-root" }).fromFirstOccurrenceOf ("Window id: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    for (int depth = 0; depth < 10 && id.isNotEmpty(); ++depth)
    {
        const auto parent = outputOf ({ "xwininfo", "-tree", "-id", id }).fromFirstOccurrenceOf ("Parent window id: ", false, false).upToFirstOccurrenceOf (" ", false, false);
        if (parent.isEmpty() || parent == root)
            return id;
        id = parent;
    }
    return id;
}

/** Whether the upper window's top level stands above the lower's among the root's children,
    which xwininfo lists from the top down. */
inline bool standsAbove (juce::Component& upper, juce::Component& lower)
{
    const auto children = juce::StringArray::fromLines (outputOf ({ "xwininfo", "-root", "-children" }));
    const auto placeOf = [&] (const juce::String& id)
    {
        for (int i = 0; id.isNotEmpty() && i < children.size(); ++i)
            if (children[i].trim().startsWith (id + " "))
                return i;
        return -1;
    };
    const int up = placeOf (topLevelOf (upper)), down = placeOf (topLevelOf (lower));
    return up >= 0 && down >= 0 && up < down;
}

/** Whether the window is mapped and shows. */
inline bool mapped (juce::Component& window)
{
    const auto id = idOf (window);
    return id.isNotEmpty() && outputOf ({ "xwininfo", "-id", id }).contains ("Map State: IsViewable");
}
} // namespace WindowStacking
