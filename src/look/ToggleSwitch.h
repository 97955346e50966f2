#pragma once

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};
