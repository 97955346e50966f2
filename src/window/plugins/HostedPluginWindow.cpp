#include "window/plugins/HostedPluginWindow.h"

HostedPluginWindow::HostedPluginWindow (const juce::String& title, juce::Component* editor)
    : juce::DocumentWindow (title, juce::Colour (0xff1e1e1e), juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (false);
    setContentOwned (editor, true);
    setResizable (true, false);
    centreWithSize (getWidth(), getHeight());
    // Kept above from its first native window: changed on a shown window, it makes the native
    // window anew and the user sees the window go and come back.
    setAlwaysOnTop (true);
    addToDesktop();
    setVisible (true);
}

HostedPluginWindow::~HostedPluginWindow()
{
    clearContentComponent();
}

void HostedPluginWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
