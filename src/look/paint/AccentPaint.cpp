/*
 * Converts an accent between its stops and its stored text, and picks single colours out of it.
 * Reading drops unusable stops, then clamps and sorts the rest before choosing the one that stands
 * for them, so a parsed gradient has ascending positions and a matching `colour`. Sampling counts
 * on that order without checking it, and writing puts the stops out as they stand.
 */
#include "look/paint/AccentPaint.h"

#include "base/NumberText.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
/** Six digits RRGGBB (opaque) or eight AARRGGBB; nothing else, not even "#" or "0x".
    Writes out only on success. */
bool parseHexColour (const juce::String& text, juce::uint32& out)
{
    const auto trimmed = text.trim();
    const auto length = trimmed.length();

    if (length != 6 && length != 8)
        return false;

    // getHexValue32 skips characters that are not hex digits instead of failing, so without this
    // check "12G456" would pass as a five-digit number.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::getHexDigitValue (*p) < 0)
            return false;

    const auto value = (juce::uint32) trimmed.getHexValue32();
    out = length == 6 ? (0xFF000000u | value) : value;
    return true;
}

juce::String argbToHex (juce::uint32 argb)
{
    // The padding keeps a low alpha readable: 0x00FF5B5B comes out as "00FF5B5B", while a bare
    // "FF5B5B" has six digits and would be read back as opaque.
    return juce::String::toHexString ((int) argb).toUpperCase().paddedLeft ('0', 8);
}

/** Fixed notation with four decimals, independent of the C and C++ locales. */
juce::String positionText (float pos)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the length comes from `result.ptr`. The longest
    // finite float takes 45 characters here, sign and point included.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) pos, std::chars_format::fixed, 4);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

float clampedPosition (float pos)
{
    if (std::isnan (pos)) // "nan" reads as a number; it would break the sort below
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, pos);
}

/** Clamps into 0..1, then a stable sort so that stops of equal position keep their order. */
void normalise (std::vector<GradientStop>& stops)
{
    for (auto& s : stops)
        s.pos = clampedPosition (s.pos);

    std::stable_sort (stops.begin(), stops.end(), [] (const GradientStop& a, const GradientStop& b)
                      { return a.pos < b.pos; });
}

/** HSV value times saturation, from the colour bytes; alpha plays no part. */
float vividness (juce::uint32 argb)
{
    const auto r = (int) ((argb >> 16) & 0xff);
    const auto g = (int) ((argb >> 8) & 0xff);
    const auto b = (int) (argb & 0xff);
    const auto hi = (float) std::max ({ r, g, b });
    const auto lo = (float) std::min ({ r, g, b });

    if (hi <= 0.0f)
        return 0.0f;

    // Comes down to (hi - lo) / 255: FFFF5B5B gives (255 - 91) / 255 = 0.64 and FFEAB308 gives
    // (234 - 8) / 255 = 0.89, so the second stands for a gradient of the two.
    return (hi / 255.0f) * ((hi - lo) / hi);
}

juce::uint32 representativeOf (const std::vector<GradientStop>& stops)
{
    // Below the lowest score, so a gradient of greys, all scoring 0, still yields its first stop.
    float best = -1.0f;
    juce::uint32 chosen = 0;

    for (const auto& s : stops)
    {
        const auto score = vividness (s.argb);
        if (score > best)
        {
            best = score;
            chosen = s.argb;
        }
    }

    return chosen;
}
} // namespace

juce::uint32 AccentPaint::at (float t) const
{
    if (! isGradient())
        return colour;

    t = clampedPosition (t);

    if (stops.front().pos >= t)
        return stops.front().argb;

    for (size_t i = 1; i < stops.size(); ++i)
    {
        // The stop before lies below t, so t falls between the two. Where two stops share position
        // 0.5, t = 0.5 takes the earlier colour and values just above it start from the later one:
        // a hard edge.
        if (stops[i].pos >= t)
        {
            const auto& a = stops[i - 1];
            const auto& b = stops[i];
            const auto fraction = (t - a.pos) / std::max (b.pos - a.pos, 0.000001f);
            return juce::Colour (a.argb).interpolatedWith (juce::Colour (b.argb), fraction).getARGB();
        }
    }

    return stops.back().argb;
}

juce::uint32 AccentPaint::representative() const
{
    return isGradient() ? representativeOf (stops) : colour;
}

juce::String AccentPaint::toString() const
{
    if (! isGradient())
        return argbToHex (colour);

    juce::StringArray pieces;
    for (const auto& s : stops)
        pieces.add (positionText (s.pos) + ":" + argbToHex (s.argb));

    return pieces.joinIntoString (",");
}

AccentPaint AccentPaint::fromString (const juce::String& text, const AccentPaint& fallback)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return fallback;

    if (! trimmed.containsChar (':'))
    {
        juce::uint32 argb = 0;
        if (parseHexColour (trimmed, argb))
            return AccentPaint { argb, {} };

        return fallback;
    }

    std::vector<GradientStop> parsed;

    for (const auto& rawPiece : juce::StringArray::fromTokens (trimmed, ",", ""))
    {
        const auto piece = rawPiece.trim();
        const auto colon = piece.indexOfChar (':');

        if (colon <= 0)
            continue;

        juce::uint32 argb = 0;
        if (! parseHexColour (piece.substring (colon + 1), argb))
            continue;

        // A position too long to read safely is dropped with its stop, as an unreadable colour is.
        auto number = piece.getCharPointer();
        const auto pos = NumberText::readDouble (number);
        if (! pos.has_value())
            continue;

        parsed.push_back ({ (float) *pos, argb });
    }

    if (parsed.size() >= 2)
    {
        normalise (parsed);
        // Has to be worked out before `parsed` is moved from.
        const auto argb = representativeOf (parsed);
        return AccentPaint { argb, std::move (parsed) };
    }

    // One usable stop makes no gradient: its position is dropped and the paint is solid.
    if (parsed.size() == 1)
        return AccentPaint { parsed.front().argb, {} };

    return fallback;
}
