#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's push button: a face in one of four styles and a centred group of an
    optional status dot, a small vector icon, the text and an optional drop-down arrow.
    Icons are drawn from geometry in a 12 × interface-scale box. The owner writes the fields and
    repaints; clicks are the text button's. [[ message_thread ]]
*/
class IconTextButton : public juce::TextButton
{
public:
    enum Icon : int
    {
        none = 0,
        settings = 2,
        trash = 7,
        add = 9,
        fullScreen = 10,
        focus = 11,
        refresh = 12,
        tidy = 13,
        layout = 14,
        snap = 15,
        more = 16,
        grab = 17,
        save = 18
    };

    enum Style : int
    {
        filled = 0,
        outline = 1,
        accentOutline = 2,
        faceplate = 3
    };

    IconTextButton() = default;
    explicit IconTextButton (const juce::String& buttonText)
        : juce::TextButton (buttonText)
    {
    }

    int icon = none;     // any other value draws nothing but keeps the icon's space
    int style = outline; // a Style
    bool monoFont = false;
    bool dropDown = false;
    bool iconOnly = false;      // the text is neither drawn nor measured
    bool dashedBorder = false;  // faceplate style only
    juce::uint32 dotColour = 0; // non-zero: a status dot before the icon

    /** The width that fits the content, with the style's side allowance. */
    int getIdealWidth() const;

    /** The caption as drawn: the whole text, or its start with an ellipsis where the button is
        narrower than its ideal width; empty when icon only. */
    juce::String drawnCaption() const;

    /** The tooltip given, else, where the text is not all shown (icon only, or shortened), the
        text itself. */
    juce::String getTooltip() override;

    /** The colour of text and icons (the grab icon excepted) for the current state. */
    juce::Colour contentColour() const;

    /** Draws an icon in the box, in the colour already set; values without a drawing do nothing. */
    static void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> box);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    struct Parts
    {
        float icon = 0, gap = 0, dot = 0, drop = 0, text = 0;
        float total() const { return icon + gap + dot + drop + text; }
    };

    juce::Font buttonFont() const;
    juce::String shownText() const;
    Parts measure() const;
    float sideAllowance (bool hasText) const;
    float captionWidth (const juce::String& caption) const;
    void paintFace (juce::Graphics& g, bool highlighted, bool down) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextButton)
};
