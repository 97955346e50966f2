#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "REC" / "STOPPED" badge with a coloured dot. The frame loop sets `recording` and
    `ticksLeft` (120), shows it and starts the timer at 16 ms; it stays opaque, fades over its
    last 30 ticks and hides itself. Draws only. [[ message_thread ]]
*/
class RecBadge : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int kFadeTicks = 30;

    RecBadge();
    ~RecBadge() override;

    bool recording = false; // "REC" with an accent dot, else "STOPPED" with a dim one
    int ticksLeft = 0;

    /** ticksLeft / 30, clamped to 0..1. */
    float fade() const;
    juce::Colour dotColour() const;
    juce::Colour textColour() const;

    /** A colour with its alpha replaced: 0 at or below 0, 0xFF at or above 1, else rounded. */
    static juce::Colour withAlphaByte (juce::Colour c, float alpha);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecBadge)
};
