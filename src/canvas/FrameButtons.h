#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The gear button in a frame's top right corner: opens the widget's settings.
    [[ message_thread ]] */
class WidgetGearButton final : public juce::Component
{
public:
    WidgetGearButton();
    ~WidgetGearButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetGearButton)
};

/** The "bring back" button of a popped-out frame's placeholder. [[ message_thread ]] */
class PopBackButton final : public juce::Component
{
public:
    PopBackButton();
    ~PopBackButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopBackButton)
};
