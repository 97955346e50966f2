#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ToggleSwitch;

namespace juce
{
class Component;
}

/** One card of an options page: its background, heading and the hairlines between its rows. */
struct CardChrome
{
    juce::Rectangle<int> area;
    juce::String title; // empty: no heading
    std::vector<int> dividers;
};

/** A text block the page paints between its controls. */
struct Decoration
{
    enum Kind : int
    {
        toggleText = 0, // a toggle row's title and hint
        accentNote = 1, // a note with an accent bar at its left
        callout = 2     // a tinted box with a dot, between cards
    };
    int kind = toggleText;
    juce::Rectangle<int> area;
    juce::String title;
    juce::String text;
};

/** What one layout pass of a page produced; rebuilt from scratch by every pass. */
struct PageLayout
{
    std::vector<CardChrome> chromes;
    std::vector<Decoration> decorations;
    std::vector<std::pair<juce::Rectangle<int>, ToggleSwitch*>> toggleHits; // a click here flips the switch
    std::vector<juce::Component*> placed;                                   // shown; every other control hides
};

/** Builds cards top to bottom out of a layout area it consumes. Rows get a hairline between
    them; a free block (a list, a hint) follows the row above it without one. A stack object of
    one layout pass. */
class CardBuilder
{
public:
    static constexpr int kInset = 16;

    CardBuilder (juce::Rectangle<int>& areaToConsume, std::vector<CardChrome>& chromesToFill)
        : area (areaToConsume)
        , chromes (chromesToFill)
    {
    }

    /** Opens a card; a title takes a heading strip of 30 px, none 12 px. */
    void begin (const juce::String& title);

    /** A row of height h (less when the area runs out), inset 16 px at both sides. */
    juce::Rectangle<int> row (int h);

    /** A free block of height h, inset like a row, with no hairline above it. */
    juce::Rectangle<int> block (int h);

    /** Closes the card: a bottom margin, its chrome, then the gap to what follows. */
    juce::Rectangle<int> end();

    juce::Rectangle<int>& remaining() { return area; }

private:
    juce::Rectangle<int> inset (juce::Rectangle<int> strip) const;

    juce::Rectangle<int>& area;
    std::vector<CardChrome>& chromes;
    int top = 0;
    juce::String title;
    std::vector<int> dividers;
    bool first = true;
};
