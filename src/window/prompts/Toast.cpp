/*
 * Draws a short notice with a warning sign or a tick, and fades it out when its timer fires. It
 * takes neither clicks nor the keyboard, so work beneath it goes on undisturbed.
 */
#include "window/prompts/Toast.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

Toast::Toast()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

Toast::~Toast()
{
    stopTimer();
}

void Toast::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> card (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    g.setColour (juce::Colour (theme.panelFloat));
    g.fillRoundedRectangle (card, 11.0f);
    g.setColour (juce::Colour (theme.panelFloatBorder));
    g.drawRoundedRectangle (card, 11.0f, 1.0f);

    const float m = h / 2.0f;
    if (warning)
    {
        g.setColour (juce::Colour (kWarningColour));
        // Ring, bar and dot share the centre line x = 20.5: 13 + 7.5, 19.7 + 0.8 and 19.6 + 0.9.
        // Move them together.
        g.drawEllipse (13.0f, m - 7.5f, 15.0f, 15.0f, 1.6f);
        g.fillRoundedRectangle (19.7f, m - 4.5f, 1.6f, 5.5f, 0.8f);
        g.fillEllipse (19.6f, m + 2.2f, 1.8f, 1.8f);
    }
    else
    {
        juce::Path tick;
        tick.startNewSubPath (16.0f, m + 0.5f);
        tick.lineTo (19.5f, m + 4.0f);
        tick.lineTo (25.5f, m - 4.5f);
        g.setColour (juce::Colour (kTickColour));
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (LookContext::of (*this).uiFont (13.0f, 500));
    g.drawFittedText (message, juce::Rectangle<int> (34, 0, getWidth() - kTextInset, getHeight()), juce::Justification::centredLeft, kMaxLines, 1.0f);
}

void Toast::timerCallback()
{
    // A JUCE timer repeats until stopped, and one fade is enough.
    stopTimer();
    // The animator fades a proxy image of the toast, so it must start before setVisible hides the
    // real component.
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, kFadeMs, true, 1.0, 1.0);
    setVisible (false);
}
