/*
 * Cuts cards from the top of a layout area. begin() takes the heading strip, row() and block()
 * take slices, and end() stores the card's chrome; each shrinks the caller's own rectangle, so the
 * calls must come in that order.
 */
#include "options/CardBuilder.h"

namespace
{
constexpr int kTitledHead = 30, kPlainHead = 12, kBottomMargin = 10, kCardGap = 16;
} // namespace

void CardBuilder::begin (const juce::String& cardTitle)
{
    top = area.getY();
    title = cardTitle;
    dividers.clear();
    first = true;
    area.removeFromTop (title.isEmpty() ? kPlainHead : kTitledHead);
}

juce::Rectangle<int> CardBuilder::inset (juce::Rectangle<int> strip) const
{
    return { strip.getX() + kInset, strip.getY(), juce::jmax (strip.getWidth() - 2 * kInset, 0), strip.getHeight() };
}

juce::Rectangle<int> CardBuilder::row (int h)
{
    // The card's first strip has no divider above it; block() clears the flag too, so a row after
    // a block gets one.
    if (! first)
        dividers.push_back (area.getY());
    first = false;
    return inset (area.removeFromTop (juce::jmin (h, area.getHeight())));
}

juce::Rectangle<int> CardBuilder::block (int h)
{
    first = false;
    return inset (area.removeFromTop (juce::jmin (h, area.getHeight())));
}

juce::Rectangle<int> CardBuilder::end()
{
    area.removeFromTop (juce::jmin (kBottomMargin, area.getHeight()));
    // Measured before the gap is removed, which keeps the gap outside the card.
    const juce::Rectangle<int> card { area.getX(), top, area.getWidth(), area.getY() - top };
    chromes.push_back ({ card, title, dividers });
    area.removeFromTop (juce::jmin (kCardGap, area.getHeight()));
    return card;
}
