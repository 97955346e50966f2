#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A row of mutually exclusive text segments. `selectedIndex` −1 (or any index outside the
    segments) selects none. Writing `selectedIndex` directly does not call `onChange`.
    [[ message_thread ]]
*/
class SegmentedControl : public juce::Component,
                         public juce::TooltipClient
{
public:
    SegmentedControl() = default;

    std::function<void (int)> onChange; // called with the new index after a click changed it
    juce::StringArray segments;         // labels, left to right
    int selectedIndex = 0;
    bool monoLabels = false;       // labels in the monospaced font
    bool insetSelection = false;   // segments fill the control edge to edge, with dividers
    bool accentSelection = false;  // with inset selection: the selected segment in the accent
    juce::StringArray segmentTips; // a tip per segment, parallel to `segments`; missing or empty: none

    /** The tip of the segment under a horizontal position; empty when it has none. */
    juce::String tipAt (float x) const;
    /** The tip of the segment under the pointer. */
    juce::String getTooltip() override;

    /** The segment under a horizontal position, clamped to the segments; −1 when there are none. */
    int segmentAt (float x) const;

    /** Selects the segment under the release position; the vertical position plays no part. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void paintInset (juce::Graphics& g, int n);
    void paintFloating (juce::Graphics& g, int n);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
