#pragma once

#include "look/IconTextButton.h"
#include "look/LookContext.h"

#include <functional>

/** The standalone application's 28 × 28 always-on-top window with one button, "Leave focus
    mode", kept where the main window's exit button would be while focus mode hides the chrome.
    It takes clicks but never key presses, and paints in the look its owner hands it. It is on
    the desktop only while it shows.
    [[ message_thread ]]
*/
class FloatingControls : public juce::Component,
                         public juce::Timer,
                         public LookContext::Carrier
{
public:
    static constexpr int kTickMs = 33;
    static constexpr int kDesktopFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;

    FloatingControls();
    ~FloatingControls() override;

    std::function<void()> onLeave;
    juce::WeakReference<juce::Component> anchor;
    juce::Rectangle<int> anchorArea; // in the anchor's coordinates
    IconTextButton button;

    void setAnchor (juce::Component* newAnchor, juce::Rectangle<int> area);
    void wake();

    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

private:
    void place();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingControls)
};
