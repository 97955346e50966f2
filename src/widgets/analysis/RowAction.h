#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A settings row's callback for an analyser: applies `change` to the widget, then tells the
    editor. The inspector may outlive the widget (undo, a layout switch), so a row of a deleted
    widget does nothing. [[ message_thread ]] */
template <typename Widget, typename Change>
auto rowAction (juce::Component::SafePointer<Widget> self, std::function<void()> onChanged, Change change)
{
    return [self, onChanged = std::move (onChanged), change] (auto value)
    {
        if (self == nullptr)
            return;
        change (*self, value);
        if (onChanged != nullptr)
            onChanged();
    };
}
