#pragma once

#include "options/OptionsPanel.h"
#include "support/TestMouse.h"

#include <algorithm>

/** Drives the options pages as a user would: clicks in the content, switches, combos. */
namespace PageInput
{
inline void clickContent (OptionsPanel& panel, juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto& content = panel.pageContent();
    content.mouseDown (mouseEventOn (content, at.toFloat(), mods, at.toFloat()));
}

/** The text area of a toggle row, where a click flips its switch; empty when not laid out. */
inline juce::Rectangle<int> toggleRowOf (const OptionsPanel& panel, const ToggleSwitch& toggle)
{
    const auto& hits = panel.pageLayout().toggleHits;
    const auto hit = std::find_if (hits.begin(), hits.end(), [&] (const auto& h)
                                   { return h.second == &toggle; });
    return hit == hits.end() ? juce::Rectangle<int>() : hit->first;
}

/** A click on a toggle row's text, as the user flips a switch. */
inline void flipRow (OptionsPanel& panel, const ToggleSwitch& toggle)
{
    clickContent (panel, toggleRowOf (panel, toggle).getCentre());
}

inline void choose (juce::ComboBox& combo, int id)
{
    combo.setSelectedId (id, juce::sendNotificationSync);
}

inline bool isPlaced (const OptionsPanel& panel, const juce::Component& c)
{
    const auto& placed = panel.pageLayout().placed;
    return std::find (placed.begin(), placed.end(), &c) != placed.end();
}
} // namespace PageInput

namespace PageInput
{
/** A click on segment `index` of a segmented control, as laid out. */
inline void chooseSegment (SegmentedControl& control, int index)
{
    const float w = (float) control.getWidth() / (float) control.segments.size();
    const juce::Point<float> at { w * ((float) index + 0.5f), (float) control.getHeight() / 2.0f };
    control.mouseUp (mouseEventOn (control, at, juce::ModifierKeys::leftButtonModifier, at));
}
} // namespace PageInput
