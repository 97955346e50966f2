#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An on/off switch that flips when a click is released inside it. Writing `on` directly does
    not call `onChange`. [[ message_thread ]]
*/
class ToggleSwitch : public juce::Component
{
public:
    ToggleSwitch();

    std::function<void (bool)> onChange; // called with the new state after a click flipped it
    bool on = false;

    /** Only the release position counts: a press may wander out and come back. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** A switch's track filling `track` and its knob on the side of the state, in the theme: on,
        the accent made visible on the faceplate it sits on, with a knob that keeps
        ReadableText::kMarkContrast against it (dark on a white accent). Anything that draws a
        switch of its own draws it with this. */
    static void paintSwitch (juce::Graphics& g, juce::Rectangle<float> track, bool on, const Theme& theme);
    /** The track's and the knob's colours for a state. */
    static juce::Colour trackColour (bool on, const Theme& theme);
    static juce::Colour knobColour (bool on, const Theme& theme);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};
