#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the options panel's frame parts lie for a panel size: the card (the whole panel in
    full-size mode, else a fixed card centred over a darkened backdrop), the window bar, the
    footer and the navigation column. Every frame function reads the same numbers from here. */
struct OptionsGeometry
{
    static constexpr int kCardWidth = 760, kCardHeight = 560;
    static constexpr int kBarHeight = 42, kFooterHeight = 58, kNavWidth = 208;
    static constexpr int kMinContentWidth = 320; // a narrower content is laid out at this width
    static constexpr int kNavListTop = 54;       // first navigation entry, below the bar
    static constexpr int kNavClipTop = 46;       // navigation entries are clipped above this
    static constexpr int kScrollBarThickness = 10;

    juce::Rectangle<int> card;
    int bar = 0, footerHeight = 0, navWidth = 0;

    static OptionsGeometry of (juce::Rectangle<int> panelBounds, bool fullSize);

    juce::Rectangle<int> footer() const { return card.withTop (card.getBottom() - footerHeight); }
    juce::Rectangle<int> nav() const { return { card.getX(), card.getY() + bar, navWidth, footer().getY() - card.getY() - bar }; }
    juce::Rectangle<int> viewport() const { return { card.getX() + navWidth, card.getY() + bar, card.getWidth() - navWidth, footer().getY() - card.getY() - bar }; }
    /** The width the page content is laid out at, before the minimum applies. */
    int contentWidth() const { return card.getWidth() - navWidth - 12; }
};
