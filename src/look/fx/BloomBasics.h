#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two pieces of the glow maths that the renderers here use as well as the glows above them
    (look/glow/Bloom.h, which includes this). [[ any_thread ]]
*/
namespace Bloom
{
/** An opacity (or any colour channel) 0..1 as a byte: 0 for 0 or less, 255 for 1 or more, else
    the nearest integer to value × 255. */
juce::uint8 opacityToAlpha (float opacity);

/** True when the path holds a line, quadratic or cubic segment (a path of moves is empty). */
bool hasSegments (const juce::Path& path);
} // namespace Bloom
