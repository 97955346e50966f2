#include "uisettings/ChordDefinitionXml.h"

namespace ChordDefinitionXml
{
namespace
{
    // Indexed by quality value: major, minor, diminished, augmented, then the sevenths, the
    // suspended chords and the power chord.
    constexpr const char* kQualityTokens[] {
        "maj",
        "min",
        "dim",
        "aug",
        "dom7",
        "maj7",
        "min7",
        "minmaj7",
        "dim7",
        "halfdim7",
        "sus2",
        "sus4",
        "dom7sus4",
        "maj7sus4",
        "power"
    };
    constexpr int kNumTokens = (int) std::size (kQualityTokens);
} // namespace

juce::String qualityToken (int quality)
{
    return juce::isPositiveAndBelow (quality, kNumTokens) ? kQualityTokens[quality] : kQualityTokens[0];
}

int qualityFromToken (const juce::String& token)
{
    for (int q = 1; q < kNumTokens; ++q)
        if (token == kQualityTokens[q])
            return q;

    return 0;
}
} // namespace ChordDefinitionXml
