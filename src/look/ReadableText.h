#pragma once

#include "look/Theme.h"

#include <juce_graphics/juce_graphics.h>

/** Text colours that stay legible on a fill of any colour: an accent the user picked may be
    white, yellow or near black, and a label in a fixed colour vanishes on one of them. */
namespace ReadableText
{
/** The fill's relative luminance, 0 (black) to 1 (white), as the WCAG contrast rules define it. */
float relativeLuminance (juce::Colour fill);

/** The WCAG contrast ratio of two opaque colours: 1 (none) to 21 (black on white). */
float contrastRatio (juce::Colour a, juce::Colour b);

/** The contrast large bold text needs to read (WCAG's 3:1 for large text). */
constexpr float kLargeTextContrast = 3.0f;

/** White text while it reaches kLargeTextContrast on the fill (white letters on a strong
    accent, as designed), else near-black. */
juce::Colour on (juce::Colour fill);

/** The preferred colour while it reaches kLargeTextContrast on the fill, else on (fill). */
juce::Colour preferredOn (juce::Colour preferred, juce::Colour fill);

/** The palette for painting over `behind`: the theme itself while its main text reaches
    kLargeTextContrast there, else the other mode's palette with the same accent (a light
    theme's dark text on a navy backdrop becomes the dark theme's light text), its main text
    brought to a readable colour where even that falls short. */
Theme themeOver (const Theme& theme, juce::Colour behind);

/** The contrast a fill or mark needs against the surface it sits on to be seen (WCAG's 3:1 for
    graphical objects). */
constexpr float kMarkContrast = 3.0f;

/** The accent as a fill or mark on `surface`: the accent itself on a dark surface or while it
    reaches kMarkContrast there, else the accent mixed towards black just far enough to reach it.
    A white accent on the light theme becomes a mid grey; the accent's alpha is kept. */
juce::Colour markOn (juce::Colour accent, juce::Colour surface);

/** The near-black of on(): dark enough for every light fill, softer than pure black. */
constexpr juce::uint32 kDarkText = 0xFF141418;
} // namespace ReadableText
