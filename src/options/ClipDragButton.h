#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The grab-clip button of the recording page: a click writes the recent audio and shows the
    files; a drag of 8 px or more writes it and drags the files out to another application.
    [[ message_thread ]] */
class ClipDragButton : public juce::Component
{
public:
    ClipDragButton();

    juce::String text;
    std::function<juce::Array<juce::File>()> filesProvider;         // writes the clip, returns its files
    std::function<void (const juce::Array<juce::File>&)> filesSink; // shown after a plain click
    /** Offers the paths to other applications; the system's external file drag by default,
        tests look at what is offered instead. */
    std::function<void (const juce::StringArray& paths)> dragOut;

    bool isHovered() const noexcept { return hovered; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr int kDragThresholdPx = 8;

private:
    bool hovered = false, dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipDragButton)
};
