#pragma once

#include <cstddef>

/** Metrics JUCE 7 does not expose, read from a font file with FreeType. */
namespace FontMetrics
{
/** The face's ascender-to-descender height in ems: how tall a JUCE font of one em must be, since
    JUCE sizes a font by that span. 0 when the data is not a readable font. */
float heightPerEm (const void* fileData, size_t fileSize);
} // namespace FontMetrics
