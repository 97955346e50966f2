#pragma once

#include "canvas/SettingsStack.h"

#include <gtest/gtest.h>

#include <memory>

/** The settings stack a widget's editor is; a test failure when it is something else. */
inline SettingsStack& editorStack (std::unique_ptr<juce::Component>& editor)
{
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    EXPECT_NE (stack, nullptr);
    return *stack;
}

/** The index of the row with this caption; a test failure, and -1, when there is none. */
inline int editorRowNamed (const SettingsStack& stack, const juce::String& caption)
{
    const auto& rows = stack.getRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label != nullptr && rows[i].label->getText() == caption)
            return (int) i;
    ADD_FAILURE() << "no row " << caption;
    return -1;
}

/** The control of the row with this caption, as the type the test expects. */
template <typename Control>
Control& editorControl (SettingsStack& stack, const juce::String& caption)
{
    const auto row = editorRowNamed (stack, caption);
    auto* control = row >= 0 ? dynamic_cast<Control*> (stack.getRows()[(size_t) row].control) : nullptr;
    if (control == nullptr)
        throw std::runtime_error (("no " + caption + " control of the expected type").toStdString());
    return *control;
}
