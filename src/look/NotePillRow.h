#pragma once

#include "look/NotePill.h"

#include <vector>

/** A row of equal pills, sized from the row's height and the widest label it may show.

    The owner manages the pills: it replaces `pills`, `labels` and `litFlags` together when the
    content changes, adds each pill as a visible child and calls `resized()`. [[ message_thread ]]
*/
class NotePillRow : public juce::Component
{
public:
    NotePillRow() = default;

    juce::OwnedArray<NotePill> pills; // children, in display order
    std::vector<juce::String> labels; // as last given to the pills
    std::vector<bool> litFlags;       // as last given to the pills
    int alignment = 1;                // 0 left, 1 centred, 2 right; anything else: left
    juce::String fontFamily;          // empty: the widget monospaced font
    juce::String widestLabel;         // widens the pills so that it fits

    /** Pill width and gap for a row height. */
    void pillMetrics (int height, int& pillWidth, int& gap) const;

    /** Lays the pills out; they may overflow (and be clipped) when they do not fit. */
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePillRow)
};
