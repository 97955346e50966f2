#pragma once

#include "look/LookContext.h"

#include <juce_graphics/juce_graphics.h>

/** What the options pages paint alike: outlines, selection rings and the picker tiles of the
    Interface and Meter gradient pages. */
namespace OptionsPaint
{
juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha);

/** A one-pixel rounded outline inside the rectangle. */
void outline (juce::Graphics& g, juce::Rectangle<int> r, float radius);

/** The two rings around a selected tile or swatch: one in the deepest background, one in the
    tile's own colour. */
void selectionRings (juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme, juce::Colour ring, float radius);

/** The frame of a meter or gradient tile; returns its preview area. */
juce::Rectangle<int> choiceTile (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> r, juce::Colour tileColour, const juce::String& label, bool selected);
} // namespace OptionsPaint
