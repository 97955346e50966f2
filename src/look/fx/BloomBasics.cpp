/*
 * Converts opacities to bytes and tells paths that draw something from paths of bare moves.
 */
#include "look/fx/BloomBasics.h"

namespace Bloom
{
juce::uint8 opacityToAlpha (float opacity)
{
    if (opacity <= 0.0f)
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // The checks above keep the product within a byte: 0.25 gives 63.75, so 64.
    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

bool hasSegments (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;
    return false;
}
} // namespace Bloom
