/*
 * Paints a small piano keyboard scaled to the component's size and maps key indices to rectangles.
 * setVoicing reduces a chord to a sorted set of lit keys, shownOctaves turns that set or a fixed
 * count into a range, and geometry and keyBounds derive the layout from it. Nothing of the layout
 * is stored, so a changed note or size needs only a repaint.
 */
#include "look/MiniKeyboard.h"

#include "look/LookContext.h"
#include "look/WidgetPaint.h"

namespace
{
constexpr int kMinWidth = 14, kMinHeight = 6; // smaller keyboards draw nothing
constexpr float kBlackHeightRatio = 0.62f;

bool isBlack (int index)
{
    // The index must not be negative, as its remainder would then fall before the table; callers
    // check the range or count from 0.
    return MiniKeyboard::kWhiteIndex[index % 12] < 0;
}
} // namespace

MiniKeyboard::MiniKeyboard()
{
    setInterceptsMouseClicks (false, false);
}

void MiniKeyboard::setVoicing (const std::vector<int>& voicing)
{
    std::set<int> lit;
    for (auto n : voicing)
        if (n >= 0)
            lit.insert (n);
    // Sets are compared, so { 4, 0, 4, -1 } after { 0, 4 } causes no repaint.
    if (lit == notes)
        return;
    notes = std::move (lit);
    repaint();
}

int MiniKeyboard::shownOctaves() const
{
    if (octaves > 0)
        return octaves;
    if (notes.empty())
        return 1;
    // The set is sorted, so its last element is the highest note: 11 gives one octave, 12 gives
    // two. Note 80 would need seven, is held to six, and stays in the set undrawn.
    return juce::jmin (*notes.rbegin() / 12 + 1, kMaxAutoOctaves);
}

MiniKeyboard::Geometry MiniKeyboard::geometry (float width, float height) const
{
    Geometry geo {};
    geo.whiteWidth = width / (7.0f * (float) shownOctaves());
    geo.gap = juce::jmin (0.12f * geo.whiteWidth, 1.0f);
    geo.corner = juce::jmin (0.22f * geo.whiteWidth, 2.0f);
    geo.blackWidth = juce::jmax (0.62f * geo.whiteWidth, 2.0f);
    geo.blackHeight = kBlackHeightRatio * height;
    return geo;
}

juce::Rectangle<float> MiniKeyboard::keyBounds (int index, float width, float height) const
{
    if (index < 0 || index >= 12 * shownOctaves())
        return {};
    const auto geo = geometry (width, height);
    const int octave = index / 12, pc = index % 12;
    if (! isBlack (index))
    {
        const float x = (float) (octave * 7 + kWhiteIndex[pc]) * geo.whiteWidth;
        return { x, 0.0f, juce::jmax (geo.whiteWidth - geo.gap, 1.0f), height };
    }
    // Centred on the gap between its two white keys.
    const float boundary = (float) (octave * 7 + kBlackAfter[pc] + 1) * geo.whiteWidth;
    // White keys give up the gap on their right side, so its centre lies half a gap left of the
    // boundary. At width 140 with one octave, key 3 has its boundary at 40 and starts at 40 - 6.2
    // - 0.5 = 33.3.
    return { boundary - 0.5f * geo.blackWidth - 0.5f * geo.gap, 0.0f, geo.blackWidth, geo.blackHeight };
}

void MiniKeyboard::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (getWidth() < kMinWidth || getHeight() < kMinHeight)
        return;

    const auto geo = geometry (w, h);
    const int keys = 12 * shownOctaves();
    // The painting widget's accent inside a widget paint scope, else the look's.
    const juce::Colour accent (WidgetPaint::accent (LookContext::of (*this).theme().accentPaint).representative());

    for (int i = 0; i < keys; ++i)
    {
        if (isBlack (i))
            continue;
        g.setColour (notes.count (i) != 0 ? accent : juce::Colour (kWhiteKey));
        g.fillRoundedRectangle (keyBounds (i, w, h), geo.corner);
    }

    // Black keys over the white ones, each on a backing of the background so it reads apart
    // from its neighbours.
    for (int i = 0; i < keys; ++i)
    {
        if (! isBlack (i))
            continue;
        const auto key = keyBounds (i, w, h);
        g.setColour (juce::Colour (theme.bgBase));
        g.fillRoundedRectangle (key.withX (key.getX() - geo.gap).withWidth (key.getWidth() + 2.0f * geo.gap), geo.corner);
        g.setColour (notes.count (i) != 0 ? accent : juce::Colour (kBlackKey));
        g.fillRoundedRectangle (key, geo.corner);
    }
}
