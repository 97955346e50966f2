// The main window's top bar and chrome: what each control is, focus mode, native full screen
// and the canvas's edit mode.

#include "base/TonariumLog.h"
#include "platform/TonariumNative.h"
#include "window/PluginEditor.h"
#include "window/chrome/DesktopOverlay.h"
#include "window/frame/WindowGeometry.h"

TopBar::Clicks AudioPluginAudioProcessorEditor::topBarClicks()
{
    TopBar::Clicks clicks;
    clicks.sourceMode = [this] (int index)
    { play.chooseSourceMode (index); };
    clicks.pluginMode = [this] (int index)
    { play.choosePluginMode (index); };
    clicks.plugin = [this]
    { showPluginMenu(); };
    clicks.pluginEditor = [this]
    { plugins.openEditor(); };
    clicks.scan = [this]
    { plugins.startScan (PluginScanMode::Fast); };
    clicks.midiSource = [this]
    { sources.showMidiSourceMenu (topBar().midiSourceButton()); };
    clicks.audioOutput = [this]
    { sources.showAudioOutputMenu (topBar().audioOutputButton()); };
    clicks.file = [this]
    { midiFile.showFileMenu(); };
    clicks.eject = [this]
    { midiFile.eject(); };
    clicks.overflow = [this]
    { showOverflowMenu(); };
    clicks.layout = [this]
    { showLayoutMenu(); };
    clicks.save = [this]
    { layoutController->saveActive(); };
    clicks.edit = [this]
    {
        if (canvas != nullptr)
            canvas->setEditMode (! canvas->editMode);
    };
    clicks.focus = [this]
    { toggleFocusMode(); };
    clicks.fullScreen = [this]
    { toggleFullScreen(); };
    clicks.settings = [this]
    { openSettings(); };
    return clicks;
}

void AudioPluginAudioProcessorEditor::configureInstrumentControls()
{
    topBar().configureInstrumentControls (*this);
    // The play controller gives both their behaviour: the volume and the click.
    play.configureInstrumentControls();
}

void AudioPluginAudioProcessorEditor::openSettings()
{
    optionsController->openOptions (-1);
}

//==============================================================================
// Chrome: focus mode, native full screen and the canvas's edit mode.

void AudioPluginAudioProcessorEditor::refreshChrome()
{
    // Called on every frame: nothing to do unless focus mode or full screen changed.
    const bool fullScreen = TonariumNative::isFullScreen (this);
    if (! chromeController.takeChromeChange (fullScreen))
        return;

    const bool focusMode = chromeController.focusMode();

    topBar().showForFocus (focusMode, standalone, layoutController->isDirty());
    if (focusMode)
    {
        editBar.setVisible (false);
        inspector.setVisible (false);
        canvasEditController->closePalette();
    }
    else
    {
        editBar.setVisible (canvas != nullptr && canvas->editMode);
        play.refreshInstrumentButton();
    }

    // The second pass sees the sizes the first one settled.
    resized();
    resized();
}

void AudioPluginAudioProcessorEditor::toggleFullScreen()
{
    TonariumNative::toggleFullScreen (this);
    grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::toggleFocusMode()
{
    if (! chromeController.focusMode() && canvas != nullptr && canvas->editMode)
    {
        canvas->setEditMode (false);
        // The edit is written now rather than by a deadline that focus mode could outlive.
        frameController.saveLayoutNow();
    }

    chromeController.setFocusMode (! chromeController.focusMode());
    refreshChrome();
    grabKeyboardFocus();
}

//==============================================================================
WindowConfig::Hooks AudioPluginAudioProcessorEditor::windowHooks()
{
    WindowConfig::Hooks hooks;
    hooks.userResized = [this]
    {
        layoutController->layoutMayHaveChanged();
        frameController.scheduleLayoutSave();
    };
    hooks.background = [this] (bool transparent)
    { optionsPanel.setCanvasTransparent (transparent, standalone); };
    hooks.raiseOverlays = [this]
    {
        DesktopOverlay::raise (recordOverlay);
        if (auto* floating = chromeController.floatingControls())
            DesktopOverlay::raise (*floating);
        // The options the background was switched from stay in front of the rebuilt window.
        if (optionsController != nullptr)
            optionsController->raise();
    };
    hooks.canvasEditing = [this]
    { return canvas != nullptr && canvas->editMode; };
    hooks.inDisplayRefresh = [this]
    { return frameController.pump().inDisplayRefresh; };
    return hooks;
}
