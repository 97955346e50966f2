#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A framed badge reading "KEY" and a key name, in the accent; it never takes mouse clicks.
    The owner writes the fields and repaints. [[ message_thread ]]
*/
class KeyBadge : public juce::Component
{
public:
    KeyBadge();

    juce::String text { "C" }; // the key name after the caption
    bool padded = true;        // horizontal inset of 12 px, else 8 px
    juce::String fontFamily;   // empty: the widget monospaced font

    /** Sizes of the key name (big) and the caption (small) for a badge height. */
    static float nameSize (int height);
    static float captionSize (int height);

    /** The caption's width for a badge width and height, within the content width. */
    int captionWidth (int width, int height) const;

    void paint (juce::Graphics& g) override;

private:
    int inset() const { return padded ? 12 : 8; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyBadge)
};
