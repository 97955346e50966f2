#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a fixed content aspect ratio while the user resizes the enclosing window: the ratio
    applies to the content, and the title bar and side frame ride along. [[ message_thread ]] */
class ContentAspectConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    double ratio = 0.0; // width / height; 0 = free
    int topBorder = 0;  // window height minus content height (the title bar)
    int sideBorder = 0; // window width minus content width

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;
};
