#include "window/plugins/HostedPluginWindow.h"

HostedPluginWindow::HostedPluginWindow (const juce::String& title, juce::Component* editor)
    : juce::DocumentWindow (title, juce::Colour (0xff1e1e1e), juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (false);
    setContentOwned (editor, true);
    setResizable (true, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setAlwaysOnTop (true);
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
