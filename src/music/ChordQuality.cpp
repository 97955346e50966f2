/*
 * Maps chord qualities to the text tokens that preferences store and back, through one table
 * shared by toToken() and fromToken().
 */
#include "ChordQuality.h"

namespace
{
// Indexed by enum value, so the order must follow ChordQuality.
constexpr const char* kTokens[] { "maj", "min", "dim", "aug", "dom7", "maj7", "min7", "minmaj7", "dim7", "halfdim7", "sus2", "sus4", "dom7sus4", "maj7sus4", "power" };
constexpr int kNumTokens = (int) std::size (kTokens);
} // namespace

namespace ChordQualities
{
juce::String toToken (ChordQuality q)
{
    const auto i = index (q);
    return kTokens[i >= 0 && i < kNumTokens ? i : 0];
}

ChordQuality fromToken (const juce::String& token)
{
    for (int i = 0; i < kNumTokens; ++i)
        if (token == kTokens[i])
            return (ChordQuality) i;

    return ChordQuality::Major;
}
} // namespace ChordQualities
