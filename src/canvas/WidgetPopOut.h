#pragma once

#include "look/LookContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The window a popped-out widget lives in, for example a keyboard on a second screen. The
    canvas owns it; the widget stays owned by its frame and is only shown here, inside an 8 px
    margin. Closing the window asks the canvas, through `onClose`, to bring the widget back.
    [[ message_thread ]]
*/
class WidgetPopOut final : public juce::DocumentWindow
{
public:
    /** The window's content: the widget it shows, never owned. It hands the canvas's look
        context down to the widget, which is no longer inside the canvas. */
    class Holder final : public juce::Component,
                         public LookContext::Provider
    {
    public:
        Holder() = default;
        ~Holder() override;

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        const LookContext& providedLookContext() const override;

        juce::Component* content = nullptr;
        const LookContext::Provider* lookSource = nullptr; // the canvas, which outlives the window

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Holder)
    };

    WidgetPopOut (const juce::String& title, juce::Colour background);
    ~WidgetPopOut() override;

    /** Posts `onClose` to the message loop, so the window is deleted only after the close event
        has returned; with no message loop running nothing happens. */
    void closeButtonPressed() override;

    /** The content size of a window for a frame of the given pixel size: the frame plus the
        margins, at most 92 % by 85 % of the display's user area when there is one, at least
        200 x 120. */
    static juce::Point<int> contentSize (int frameWidth, int frameHeight, std::optional<juce::Rectangle<int>> userArea);

    std::function<void()> onClose;
    Holder holder;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetPopOut)
};
