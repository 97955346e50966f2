#pragma once

#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <vector>

/** A keyboard that records the repaints it asks for itself, laid out as the keyboard widget lays
    out an 88-key keyboard: A0..C8, middle C in octave 4, the key width fitted to the width. */
class RecordingKeyboard : public HarmoKeyboardComponent
{
public:
    static constexpr int kWhiteKeys = 52; // white keys from A0 to C8

    explicit RecordingKeyboard (juce::MidiKeyboardState& shared, Orientation direction = horizontalKeyboard)
        : HarmoKeyboardComponent (shared, direction)
    {
        tick.stopTimer(); // tests step the component themselves
        setAvailableRange (21, 108);
        setScrollButtonsVisible (false);
        setOctaveForMiddleC (4);
    }

    /** Sizes the component so that white keys are `whiteKeyWidth` pixels wide. */
    void layOut (float whiteKeyWidth, int height)
    {
        setKeyWidth (whiteKeyWidth);
        setSize ((int) std::ceil (whiteKeyWidth * kWhiteKeys), height);
        repaints.clear();
    }

    std::vector<juce::Rectangle<int>> repaints;

protected:
    void repaintArea (juce::Rectangle<int> area) override
    {
        repaints.push_back (area);
        HarmoKeyboardComponent::repaintArea (area);
    }
};
