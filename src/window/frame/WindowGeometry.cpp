/*
 * Works out on plain integer rectangles which display a window belongs to, where it may stand and
 * how large its content may be. Only desktopDisplays asks JUCE for the real desktop; the other
 * functions work from their arguments and share no state. The index from displayFor may be -1,
 * which a caller turns into a null Display for the size functions.
 */
#include "window/frame/WindowGeometry.h"

namespace
{
constexpr int kMinContentW = 460, kMinContentH = 300;
constexpr int kCapW = 1920, kCapH = 1080;

juce::int64 overlapArea (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto both = a.getIntersection (b);
    // Widened before the multiplication, so the product is not computed in int. Rectangles that do
    // not meet give 0.
    return (juce::int64) both.getWidth() * both.getHeight();
}

int keptInside (int position, int size, int areaStart, int areaSize)
{
    // jlimit needs its lower bound at or below the upper one, which fails when the area is smaller
    // than the window. Otherwise a window 800 wide at 1500 in an area from 0 to 1920 moves to
    // 1120.
    if (areaSize < size)
        return areaStart;
    return juce::jlimit (areaStart, areaStart + areaSize - size, position);
}
} // namespace

std::vector<WindowGeometry::Display> WindowGeometry::desktopDisplays()
{
    std::vector<Display> displays;
    const auto& desktop = juce::Desktop::getInstance().getDisplays();
    for (const auto& d : desktop.displays)
        displays.push_back ({ d.totalArea, d.userArea, d.isMain });
    return displays;
}

int WindowGeometry::displayFor (juce::Rectangle<int> bounds, const std::vector<Display>& displays)
{
    int best = -1;
    juce::int64 bestOverlap = 0;
    // The test for more than 0 is needed because bestOverlap starts at 0 and equality is accepted:
    // without it a display the window does not touch would win.
    for (int i = 0; i < (int) displays.size(); ++i)
        if (const auto overlap = overlapArea (bounds, displays[(size_t) i].total); overlap > 0 && overlap >= bestOverlap)
        {
            best = i;
            bestOverlap = overlap;
        }

    if (best >= 0)
        return best;

    for (int i = 0; i < (int) displays.size(); ++i)
        if (displays[(size_t) i].isMain)
            return i;

    return displays.empty() ? -1 : 0;
}

juce::Point<int> WindowGeometry::keptOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    return { keptInside (bounds.getX(), bounds.getWidth(), area.getX(), area.getWidth()),
             keptInside (bounds.getY(), bounds.getHeight(), area.getY(), area.getHeight()) };
}

juce::Point<int> WindowGeometry::typedContentSize (int width, int height, const Display* display)
{
    const int capW = display != nullptr ? juce::jmax (display->user.getWidth(), kCapW) : kCapW;
    const int capH = display != nullptr ? juce::jmax (display->user.getHeight(), kCapH) : kCapH;
    return { width < kMinContentW ? kMinContentW : juce::jmin (width, capW),
             height < kMinContentH ? kMinContentH : juce::jmin (height, capH) };
}

juce::Point<int> WindowGeometry::contentSizeCap (const Display* display)
{
    if (display == nullptr)
        return { kCapW, kCapH };
    return { juce::jmax (kCapW, display->total.getWidth()), juce::jmax (kCapH, display->total.getHeight()) };
}
