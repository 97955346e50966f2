#include "look/ToggleSwitch.h"

#include "look/LookContext.h"
#include "look/ReadableText.h"

ToggleSwitch::ToggleSwitch()
{
    setInterceptsMouseClicks (true, false);
}

void ToggleSwitch::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;

    on = ! on;
    repaint();
    if (onChange)
        onChange (on);
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float tw = juce::jmin (38.0f, w), th = juce::jmin (21.0f, h);
    const float yOff = (h - th) * 0.5f;

    // A switch sits on the faceplate of a card or row; an accent as light as that keeps its shape
    // darkened, and the knob on it stays white only while white reads there.
    const auto track = on ? ReadableText::markOn (juce::Colour (theme.accent), juce::Colour (theme.faceplate)) : juce::Colour (theme.toggleTrackOff);
    g.setColour (track);
    g.fillRoundedRectangle (0.0f, yOff, tw, th, th * 0.5f);

    const float d = th - 4.0f;
    const juce::Rectangle<float> knob (on ? tw - d - 2.0f : 2.0f, yOff + 2.0f, d, d);
    g.setColour (on ? ReadableText::on (track) : juce::Colours::white);
    g.fillEllipse (knob);
    if (! on)
    {
        g.setColour (juce::Colour (theme.border));
        g.drawEllipse (knob, 1.0f);
    }
}
