#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plain "Shutting down..." panel put over the main window while the application quits; it
    stays up while the processor's teardown runs. At most one is ever made; it is freed only as
    the application's last step. [[ message_thread ]]
*/
namespace ShutdownScreen
{
class Panel final : public juce::Component
{
public:
    static constexpr int kDesktopFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                         | juce::ComponentPeer::windowIgnoresKeyPresses;

    void paint (juce::Graphics& g) override;
};

/** Puts the panel up over the screen rectangle and paints it at once. A second call does nothing. */
void show (juce::Rectangle<int> screenBounds);

/** Whether the panel has been made. */
bool exists();

/** The panel, or null. */
Panel* panel();
} // namespace ShutdownScreen
