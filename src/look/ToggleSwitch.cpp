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
    const float w = (float) getWidth(), h = (float) getHeight();
    const float tw = juce::jmin (38.0f, w), th = juce::jmin (21.0f, h);
    paintSwitch (g, { 0.0f, (h - th) * 0.5f, tw, th }, on, LookContext::of (*this).theme());
}

juce::Colour ToggleSwitch::trackColour (bool on, const Theme& theme)
{
    // A switch sits on the faceplate of a card or row; an accent as light as that keeps its shape
    // darkened, and a translucent one is laid solid, as the knob's colour is chosen for it.
    return on ? ReadableText::markOn (juce::Colour (theme.accent), juce::Colour (theme.faceplate)).withAlpha ((juce::uint8) 0xFF) : juce::Colour (theme.toggleTrackOff);
}

juce::Colour ToggleSwitch::knobColour (bool on, const Theme& theme)
{
    // The knob on the accent stays white only while white reads there.
    return on ? ReadableText::on (trackColour (on, theme)) : juce::Colours::white;
}

void ToggleSwitch::paintSwitch (juce::Graphics& g, juce::Rectangle<float> track, bool on, const Theme& theme)
{
    const float th = track.getHeight();
    g.setColour (trackColour (on, theme));
    g.fillRoundedRectangle (track, th * 0.5f);

    const float d = th - 4.0f;
    const juce::Rectangle<float> knob (on ? track.getRight() - d - 2.0f : track.getX() + 2.0f, track.getY() + 2.0f, d, d);
    g.setColour (knobColour (on, theme));
    g.fillEllipse (knob);
    if (! on)
    {
        g.setColour (juce::Colour (theme.border));
        g.drawEllipse (knob, 1.0f);
    }
}
