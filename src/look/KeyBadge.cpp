/*
 * Draws a tinted frame, a small caption and the key name beside it. Text sizes follow from the
 * height: it sets the name size, which sets the caption size, which sets the caption's width. The
 * name gets the width left over.
 */
#include "look/KeyBadge.h"

#include "look/LookContext.h"

KeyBadge::KeyBadge()
{
    setInterceptsMouseClicks (false, false);
}

float KeyBadge::nameSize (int height)
{
    return juce::jlimit (12.0f, 44.0f, 0.42f * (float) height);
}

float KeyBadge::captionSize (int height)
{
    // At height 40 the name is 16.8, and 0.42 of that is about 7.1, so the floor of 8 applies.
    return juce::jmax (0.42f * nameSize (height), 8.0f);
}

int KeyBadge::captionWidth (int width, int height) const
{
    const int contentWidth = juce::jmax (width - 2 * inset(), 0);
    return juce::jmin (contentWidth, juce::roundToInt (2.8f * captionSize (height)));
}

void KeyBadge::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth(), h = getHeight();
    const juce::Colour accent (theme.accent);

    g.setColour (accent.withAlpha ((juce::uint8) 0x1F));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 1.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0x54));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 1.0f, 1.0f);

    const float big = nameSize (h), small = captionSize (h);
    const int i = inset();
    const int cw = juce::jmax (w - 2 * i, 0);
    const int lw = captionWidth (w, h);

    g.setColour (accent);
    g.setFont (LookContext::of (*this).widgetMonoFont (fontFamily, small, 500));
    g.drawText ("KEY", i, 0, lw, h, juce::Justification::centredLeft, true);

    // Capped at the space left, so the name's width cannot go negative. A padded 100 by 40 badge
    // has 76 inside: caption 22, gap 4, name 50.
    const int gap = juce::jmin (cw - lw, juce::roundToInt (0.5f * small));
    g.setFont (LookContext::of (*this).widgetMonoFont (fontFamily, big, 600));
    g.drawFittedText (text, i + lw + gap, 0, cw - lw - gap, h, juce::Justification::centredLeft, 1, 0.8f);
}
