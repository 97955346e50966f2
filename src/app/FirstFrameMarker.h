#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Writes "window: first frame painted" to the log the first time the window it lies over is
    painted, so start-up can be timed from the log: a transparent child on top of the editor
    that takes no clicks, follows the editor's size and goes when the editor goes. */
class FirstFrameMarker final : public juce::Component, private juce::ComponentListener
{
public:
    /** Lays a marker over editor; it deletes itself with the editor. */
    static void attachTo (juce::Component& editor);

    ~FirstFrameMarker() override;

    /** Called once on the message thread soon after the first frame was painted (posted, never
        from inside the paint), for work that can wait until the window shows. */
    static inline std::function<void()> afterFirstFrame;

    void paint (juce::Graphics&) override;

private:
    explicit FirstFrameMarker (juce::Component& editor);
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component& owner;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstFrameMarker)
};
