#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LookContext;

/** One pill of a `NotePillRow`: a label, lit in the accent or unlit. [[ message_thread ]] */
class NotePill : public juce::Component
{
public:
    NotePill() = default;

    juce::String label;
    bool lit = false;
    float position = 0.5f;   // where on the effective accent paint a lit pill takes its colour
    juce::String fontFamily; // empty: the widget monospaced font

    /** The pills' font for a height in a look: shared with the row, which sizes pills by it. */
    static juce::Font fontFor (const LookContext& look, const juce::String& family, int height);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePill)
};
