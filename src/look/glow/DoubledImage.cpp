#include "look/glow/DoubledImage.h"

#include "look/glow/ImagePart.h"

#include <algorithm>
#include <cstring>

void DoubledImage::padRow (const juce::Image::BitmapData& half, juce::Rectangle<int> used, int y, std::vector<juce::uint32>& into) const
{
    const auto count = (size_t) used.getWidth();
    into.assign (count + 2, 0u);
    y = juce::jlimit (0, half.height - 1, y);
    if (y < used.getY() || y >= used.getBottom())
        return;
    std::memcpy (into.data() + 1, half.getPixelPointer (used.getX(), y), count * sizeof (juce::uint32));
    if (used.getX() == 0)
        into.front() = into[1];
    if (used.getRight() == half.width)
        into.back() = into[count];
}

void DoubledImage::layRow (juce::uint32* pixels, int from, int to, int usedX)
{
    // Two channels to a word, each with room for sixteen times a byte: a device pixel is its
    // half pixel (3 parts) blended with the one beside it on its own side (1 part), rounded.
    // The even and the odd pixels are worked out apart, in plain loops the compiler vectorises.
    constexpr juce::uint32 kLanes = 0x00FF00FFu, kHalfStep = 0x00080008u;
    const auto count = redBlue.size();
    evenPixels.resize (count);
    oddPixels.resize (count);
    const auto* rb = redBlue.data();
    const auto* ag = alphaGreen.data();
    auto* even = evenPixels.data();
    auto* odd = oddPixels.data();
    for (size_t p = 1; p < count; ++p)
        even[p] = (((3 * rb[p] + rb[p - 1] + kHalfStep) >> 4) & kLanes) | ((((3 * ag[p] + ag[p - 1] + kHalfStep) >> 4) & kLanes) << 8);
    for (size_t p = 0; p + 1 < count; ++p)
        odd[p] = (((3 * rb[p] + rb[p + 1] + kHalfStep) >> 4) & kLanes) | ((((3 * ag[p] + ag[p + 1] + kHalfStep) >> 4) & kLanes) << 8);

    const auto shift = 1 - usedX; // device pixel x lies on padded half pixel x / 2 + shift
    auto x = from;
    if ((x & 1) != 0 && x < to)
    {
        pixels[x] = odd[(x >> 1) + shift];
        ++x;
    }
    auto* out = pixels + x;
    const auto* evenFrom = even + (x >> 1) + shift;
    const auto* oddFrom = odd + (x >> 1) + shift;
    const auto pairs = (to - x) / 2;
    for (int k = 0; k < pairs; ++k)
    {
        out[2 * k] = evenFrom[k];
        out[2 * k + 1] = oddFrom[k];
    }
    x += 2 * pairs;
    if (x < to)
        pixels[x] = even[(x >> 1) + shift];
}

juce::Rectangle<int> DoubledImage::expand (const juce::Image& half, juce::Rectangle<int> used)
{
    if (! half.isValid() || half.getFormat() != juce::Image::ARGB)
        return {};
    const auto width = 2 * half.getWidth(), height = 2 * half.getHeight();
    used = used.getIntersection (half.getBounds());
    const auto next = used.isEmpty() ? juce::Rectangle<int>() : (used * 2).expanded (1).getIntersection ({ width, height });
    if (doubled.isValid() && doubled.getWidth() == width && doubled.getHeight() == height)
    {
        // Every pixel of the new part is written below: only what the last one held beyond it
        // is cleared (a glow in the same place, frame after frame, clears nothing).
        if (! next.contains (written))
        {
            juce::RectangleList<int> stale (written);
            stale.subtract (next);
            for (const auto& r : stale)
                ImagePart::clearPixels (doubled, r);
        }
    }
    else
        doubled = juce::Image (juce::Image::ARGB, width, height, true);
    written = next;
    if (written.isEmpty())
        return {};

    const juce::Image::BitmapData from (half, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (doubled, juce::Image::BitmapData::readWrite);
    const auto count = (size_t) used.getWidth() + 2;
    redBlue.resize (count);
    alphaGreen.resize (count);
    const auto blendDown = [&] (const std::vector<juce::uint32>& side)
    {
        // A byte of the row three times and one of the row beside: at most 4 × 255 a channel.
        constexpr juce::uint32 kLanes = 0x00FF00FFu;
        const auto* centre = row.data();
        const auto* other = side.data();
        for (size_t p = 0; p < count; ++p)
        {
            redBlue[p] = 3 * (centre[p] & kLanes) + (other[p] & kLanes);
            alphaGreen[p] = 3 * ((centre[p] >> 8) & kLanes) + ((other[p] >> 8) & kLanes);
        }
    };
    // Half row j gives device rows 2j (blended with the row above) and 2j + 1 (with the one
    // below); the three padded rows move down one as j does.
    const auto firstRow = written.getY() >> 1, lastRow = (written.getBottom() - 1) >> 1;
    padRow (from, used, firstRow - 1, above);
    padRow (from, used, firstRow, row);
    for (int j = firstRow; j <= lastRow; ++j)
    {
        padRow (from, used, j + 1, below);
        if (2 * j >= written.getY())
        {
            blendDown (above);
            layRow (reinterpret_cast<juce::uint32*> (to.getLinePointer (2 * j)), written.getX(), written.getRight(), used.getX());
        }
        if (2 * j + 1 < written.getBottom())
        {
            blendDown (below);
            layRow (reinterpret_cast<juce::uint32*> (to.getLinePointer (2 * j + 1)), written.getX(), written.getRight(), used.getX());
        }
        std::swap (above, row);
        std::swap (row, below);
    }
    return written;
}
