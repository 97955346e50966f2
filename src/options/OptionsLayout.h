#pragma once

#include <juce_graphics/juce_graphics.h>

class LookContext;

#include <vector>

/** The measures the options pages are laid out with: wrapped text heights, toggle rows, labelled
    rows and the flows of swatches and picker cells. Pure functions of their arguments. */
namespace OptionsLayout
{
constexpr int kToggleRowHeight = 46; // a toggle row without a hint
constexpr int kSwitchWidth = 38, kSwitchHeight = 21;
constexpr int kSwatchSize = 26, kSwatchStep = 34;
constexpr int kLabelHeight = 20, kControlHeight = 30, kRowHeight = 46;
constexpr float kDimmedAlpha = 0.45f; // a control that cannot be used now

/** Enables a control, or disables and dims it. */
void dimUnless (juce::Component& control, bool enabled);

/** The height a text takes wrapped at a width: lines × round(font height × 1.22); 0 when empty. */
int wrappedTextHeight (const juce::Font& font, const juce::String& text, int width);

/** A toggle row's height for its hint in a card of this inner width. */
int toggleRowHeight (const LookContext& look, const juce::String& hint, int width);

/** Swatches of 26 px, 34 px apart, flowing into as many columns as the width holds. */
std::vector<juce::Rectangle<int>> flowSwatches (int count, juce::Point<int> origin, int width);

/** Picker cells in one to three columns by width, 10 px apart. */
std::vector<juce::Rectangle<int>> flowPickerGrid (int count, juce::Point<int> origin, int width, int cellHeight);

/** Columns of a picker grid for the layout area's width. */
int pickerColumns (int areaWidth);

/** The index of the first cell holding the point, or -1. */
int hitIndex (const std::vector<juce::Rectangle<int>>& cells, juce::Point<int> p);

struct LabelledRow
{
    juce::Rectangle<int> label, control;
};

/** A label column and a control in a row: the control keeps its width while the row allows,
    the label gives way first. */
LabelledRow labelledRow (juce::Rectangle<int> row, int labelWidth, int controlWidth);
} // namespace OptionsLayout
