#pragma once

#include "engine/plugins/PluginScanMode.h"
#include "window/chrome/TopBarMenus.h"
#include "window/plugins/HostedPluginWindow.h"
#include "window/plugins/PluginScanStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class EngineServices;
class IconTextButton;
class RecordOverlay;

/** The hosted plug-in as the main window shows it: the instrument plug-ins the menus offer, the
    scan and its button, loading, the plug-in's own editor window and the host's load and error
    events. It hooks the processor's catalogue and host events while it lives. It is given the
    top bar's plug-in and scan buttons and the overlay, which outlive it. [[ message_thread ]]
*/
class PluginsController
{
public:
    /** What the plug-ins need from the rest of the window. */
    struct Hooks
    {
        /** The instrument button may read differently. */
        std::function<void()> instrumentChanged;
        /** A button's text changed: the top bar is laid out again. */
        std::function<void()> relayout;
        /** The plug-in in use or its window changed: part of the layout. */
        std::function<void()> layoutChanged;
        /** A plug-in finished loading, before the window shows it. */
        std::function<void()> pluginLoaded;
    };

    PluginsController (EngineServices& processor, IconTextButton& pluginButton, IconTextButton& scanButton, RecordOverlay& overlay, Hooks hooks);
    ~PluginsController();

    //==============================================================================
    // Actions

    void startScan (PluginScanMode mode);
    /** A fast scan at start-up, when the scanner exists and no scan has completed yet. */
    void startScanIfNeeded();
    /** Loads the offered plug-in at index (as the menus number them); the outcome arrives later. */
    void load (int index);
    /** Opens the hosted plug-in's editor, or brings its window to the front; nothing when the
        plug-in has no editor. */
    void openEditor();
    /** Reads the offered plug-ins again and the plug-in button's text. */
    void refreshList();
    /** Carries out a menu's load, editor and scan choices; false for any other (the plug-in
        mode is the play controller's). */
    bool runMenuChoice (TopBarMenus::Choice choice);

    //==============================================================================
    /** The menus' view of the plug-ins, in the given plug-in mode (0 built-in, 1 plug-in). */
    TopBarMenus::PluginState state (int pluginMode) const;
    /** The instrument plug-ins the menus offer, in their order. */
    const juce::Array<juce::PluginDescription>& available() const { return availablePlugins; }
    /** The plug-in's editor window; null while closed. */
    const HostedPluginWindow* editorWindow() const { return hostedPluginWindow.get(); }

private:
    void scanProgress (int done, int total, const juce::String& inFlight);
    void scanFinished();
    void pluginLoaded();
    void pluginError (const juce::String& message);

    EngineServices& processor;
    IconTextButton& pluginButton;
    IconTextButton& scanButton;
    RecordOverlay& overlay;
    const Hooks hooks;

    juce::Array<juce::PluginDescription> availablePlugins;
    std::unique_ptr<HostedPluginWindow> hostedPluginWindow;
    PluginScanStatus scanStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsController)
};
