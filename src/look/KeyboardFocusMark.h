#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Outlines the control that holds the keyboard focus inside a root component (a panel, a
    prompt) while the focus got there by Tab or Shift+Tab, so a keyboard user sees where it is.
    A click inside the root, or focus moving by any other means, takes the mark away: a mouse
    user sees no outline. It is a click-through child of the root, kept in front of its other
    children, clipped to the part of the control its parents show, and it follows the control
    when a viewport scrolls it.

    Tab reaches it through the root's traverser: the root returns `makeTraverser()` from its
    `createKeyboardFocusTraverser`, and makes itself a keyboard focus container so Tab stays
    inside it. Outlives nothing it watches: it stops watching when it goes. [[ message_thread ]]
*/
class KeyboardFocusMark final : public juce::Component,
                                private juce::FocusChangeListener,
                                private juce::ComponentListener
{
public:
    /** Adds itself to root as its last child; root outlives it. */
    explicit KeyboardFocusMark (juce::Component& root);
    ~KeyboardFocusMark() override;

    /** The root's keyboard traverser: JUCE's own order, telling the mark that Tab moved on. */
    std::unique_ptr<juce::ComponentTraverser> makeTraverser();

    /** The control outlined now, or null. */
    juce::Component* marked() const noexcept { return target.getComponent(); }

    void paint (juce::Graphics& g) override;

    static constexpr int kOutset = 3;         // pixels between the control and the outline
    static constexpr float kThickness = 2.0f; // the outline's width

private:
    class Traverser;

    void globalFocusChanged (juce::Component* focused) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override { follow(); }
    void componentVisibilityChanged (juce::Component&) override { follow(); }
    void componentBeingDeleted (juce::Component&) override { clear(); }
    void mouseDown (const juce::MouseEvent&) override { clear(); } // from the root's descendants

    void mark (juce::Component* control);
    void clear();
    void follow();
    void watch (bool on);

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> target;
    std::vector<juce::Component::SafePointer<juce::Component>> watched; // the control and its parents below the root
    bool tabbed = false;                                                // Tab asked the traverser for the next control since the last focus change
    juce::Rectangle<int> controlArea;                                   // the control's bounds in ours, before the outset

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyboardFocusMark)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusMark)
};
