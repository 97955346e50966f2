/*
 * Draws flat keys through the JUCE base class, whose paint calls the two note hooks. Each hook
 * takes its colour from the style, or from heldColour for a pressed key.
 */
#include "widgets/keyboard/HarmoKeyboardComponent.h"

// Plain key faces until the keyboard's own painting lands; this file goes away with it.

void HarmoKeyboardComponent::paint (juce::Graphics& g)
{
    juce::MidiKeyboardComponent::paint (g);
}

void HarmoKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool, juce::Colour, juce::Colour)
{
    g.setColour (juce::Colour (style.whiteTop));
    g.fillRect (area.reduced (style.keyInset, 0.0f));

    // Painted over the white face, so a translucent held colour blends with whiteTop.
    if (noteIsDown (note))
    {
        g.setColour (heldColour (note));
        g.fillRect (area.reduced (style.keyInset, 0.0f));
    }
}

void HarmoKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool, juce::Colour)
{
    g.setColour (noteIsDown (note) ? heldColour (note) : juce::Colour (style.blackTop));
    g.fillRect (area);
}
