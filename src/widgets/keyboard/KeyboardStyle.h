#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One named look of the piano keyboard: key-face gradients, label and background colours, key
    geometry and the kind of drawing. A plain value, copied freely. [[ message_thread ]] */
struct KeyboardStyle
{
    /** How the keys are drawn. */
    static constexpr int kDrawn = 0;
    static constexpr int kNeon = 1; // idle keys are not drawn; only lit and hovered keys glow
    static constexpr int kPhoto = 2;

    juce::String name;            // display name and lookup key, compared exactly
    juce::uint32 whiteTop = 0;    // white face gradient, top
    juce::uint32 whiteBottom = 0; // white face gradient, bottom
    juce::uint32 blackTop = 0;    // black face gradient, top
    juce::uint32 blackBottom = 0; // black face gradient, bottom
    juce::uint32 labelColour = 0; // key labels; the base keyboard's text-label colour
    juce::uint32 background = 0;  // behind and between the keys; decides opacity
    float keyInset = 0.0f;        // px each white face gives up on its left and right
    float whiteCorner = 0.0f;     // px, radius of the white faces' far corners
    float blackCorner = 0.0f;     // px, radius of the black faces' far corners
    int kind = kDrawn;            // kDrawn, kNeon or kPhoto
    juce::uint32 labelTint = 0;   // 0: labels pick black or white for contrast
    float hoverAlpha = 0.16f;     // neon: opacity of a hovered key's fill
    float neonSaturation = 1.0f;  // neon: factor on lit colours' saturation
    float blackLength = 0.7f;     // black key length / white key length
    float blackWidth = 0.7f;      // black key width / white key width
};

namespace KeyboardStyles
{
/** The seven built-in looks in their fixed order; index 0 ("Console Light") is every new
    keyboard's. Built once on first use, safe from any thread. */
const std::vector<KeyboardStyle>& all();
} // namespace KeyboardStyles
