#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window that shows a hosted plug-in's own editor. It owns the editor as its content and
    destroys it with itself; its close button only reports, the main window releases it. */
class HostedPluginWindow final : public juce::DocumentWindow
{
public:
    /** editor: the plug-in's editor, owned from here on. */
    HostedPluginWindow (const juce::String& title, juce::Component* editor);
    ~HostedPluginWindow() override;

    void closeButtonPressed() override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPluginWindow)
};
