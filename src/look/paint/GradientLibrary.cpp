#include "look/paint/GradientLibrary.h"

namespace
{
/** A built-in: id from the lower-case name, colours spread evenly from 0 to 1. */
SavedGradient make (const juce::String& name, std::initializer_list<juce::uint32> colours)
{
    SavedGradient g;
    g.id = "builtin." + name.toLowerCase().replace (" ", "-");
    g.name = name;

    const auto n = (int) colours.size();
    int k = 0;
    for (auto argb : colours)
    {
        g.stops.push_back ({ n > 1 ? (float) k / (float) (n - 1) : 0.0f, argb });
        ++k;
    }

    return g;
}
} // namespace

namespace GradientLibrary
{
const std::vector<SavedGradient>& builtIns()
{
    static const std::vector<SavedGradient> list {
        make ("Sunset", { 0xFFFF5B5B, 0xFFFF8A3D, 0xFFEAB308 }),
        make ("Ocean", { 0xFF5B8CFF, 0xFF5FD0BD, 0xFF3DDC8A }),
        make ("Violet", { 0xFF5B8CFF, 0xFFB45BFF, 0xFFFF5BA8 }),
        make ("Spectrum", { 0xFFFF5B5B, 0xFFEAB308, 0xFF3DDC8A, 0xFF5B8CFF, 0xFFB45BFF }),
        make ("Mono", { 0xFF5C5C66, 0xFFFFFFFF }),
    };
    return list;
}

juce::String newId()
{
    // juce::Uuid fills 16 random bytes and sets the version-4 and variant bits.
    return juce::Uuid().toDashedString();
}
} // namespace GradientLibrary
