/*
 * Draws a dot and a word whose alpha follows a tick countdown; timerCallback() steps it down and
 * hides the badge when it runs out.
 */
#include "window/takes/RecBadge.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

RecBadge::RecBadge()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

RecBadge::~RecBadge()
{
    stopTimer();
}

float RecBadge::fade() const
{
    // At 120 ticks the ratio 4 clamps to 1, fully shown. At 15 it is 0.5, so the dot's alpha is
    // 0.85 * 0.5 = 0.425, byte 108.
    return juce::jlimit (0.0f, 1.0f, (float) ticksLeft / (float) kFadeTicks);
}

juce::Colour RecBadge::withAlphaByte (juce::Colour c, float alpha)
{
    const int a = alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 0xFF : juce::roundToInt (alpha * 255.0f));
    // The cast picks the byte overload of withAlpha; the other takes a float from 0 to 1.
    return c.withAlpha ((juce::uint8) a);
}

juce::Colour RecBadge::dotColour() const
{
    const auto& theme = LookContext::of (*this).theme();
    return withAlphaByte (juce::Colour (recording ? theme.accent : theme.textDim), 0.85f * fade());
}

juce::Colour RecBadge::textColour() const
{
    const auto& theme = LookContext::of (*this).theme();
    return withAlphaByte (juce::Colour (theme.textPrimary), 0.8f * fade());
}

void RecBadge::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (dotColour());
    g.fillEllipse (0.0f, h / 2.0f - 4.5f, 9.0f, 9.0f);

    g.setColour (textColour());
    g.setFont (LookContext::of (*this).uiMonoFont (11.0f, 600));
    g.drawText (recording ? "REC" : "STOPPED", juce::Rectangle<float> (15.0f, 0.0f, juce::jmax (0.0f, w - 15.0f), h), juce::Justification::centredLeft, false);
}

void RecBadge::timerCallback()
{
    const int n = ticksLeft;
    ticksLeft = n - 1;
    if (n <= 1)
    {
        ticksLeft = 0;
        stopTimer();
        setVisible (false);
    }
    else if (n <= kFadeTicks + 1)
    {
        // Above this range fade() stays 1, so repainting would draw the same picture.
        repaint();
    }
}
