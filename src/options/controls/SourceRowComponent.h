#pragma once

#include "options/controls/AudioSourceDesc.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** One row of the audio sources list: an enable box, the source's name, the mono box (audio
    input only), the four record-track boxes and a gain slider. It shows the copy it was last
    given and reports clicks through its callbacks, which its list model sets for the row.
    [[ message_thread ]]
*/
class SourceRowComponent : public juce::Component
{
public:
    static constexpr int kTracks = 4;

    SourceRowComponent();

    std::function<void()> onEnabledToggled;
    std::function<void (float gain)> onGainChanged;
    std::function<void (int track)> onTrackToggled; // 0 .. 3 = T1 .. T4
    std::function<void (bool mono)> onMonoToggled;  // the state asked for

    /** Takes a copy of the description: slider value (without a notification) and visibility. */
    void show (const AudioSourceDesc& source);
    const AudioSourceDesc& shown() const noexcept { return desc; }
    /** The name as drawn: an unavailable source says so. */
    juce::String shownLabel() const;

    /** Where the last layout put each part, in the row's coordinates. */
    struct Areas
    {
        juce::Rectangle<int> enableBox, labelArea, monoBox;
        std::array<juce::Rectangle<int>, kTracks> trackBoxes;
    };
    const Areas& areas() const noexcept { return parts; }
    juce::Slider& gainSlider() noexcept { return gain; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    AudioSourceDesc desc;
    juce::Slider gain;
    Areas parts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceRowComponent)
};
