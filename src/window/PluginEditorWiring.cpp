// The callbacks the main window gives its children and the processor's objects. Their order is
// part of the contract: what is installed before the start-up layout loads runs during it,
// everything after it cannot fire then.

#include "base/TonariumLog.h"
#include "canvas/CarriedXml.h"
#include "canvas/WidgetFrame.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "platform/AutoUpdater.h"
#include "uisettings/UiSettings.h"
#include "window/PluginEditor.h"
#include "window/sources/SourceLabels.h"

void AudioPluginAudioProcessorEditor::wireCanvasAndInspector()
{
    canvas->colorTheme = UiSettings::of (audioProcessor.prefs().values()).look.vizColorMap;

    canvas->onGlobalKeyChanged = [this] (int keyIndex)
    { setGlobalKey (keyIndex); };
    canvas->onZirovUzielRequest = [this] (const VizWidget::ZirovUzielRequest& request)
    { handleChordLabelRequest (request); };
    canvas->onSaveTypeDefaults = [this] (const juce::String& type, const juce::XmlElement& settings)
    { storeTypeDefaults (type, settings); };
    canvas->typeDefaults = [this] (const juce::String& type)
    { return storedTypeDefaults (type); };

    applyGlobalKey();

    canvas->onEditModeChanged = [this] (bool editing)
    { editModeChanged (editing); };
    canvas->onLayoutChanged = [this]
    { setLayoutDirty (true); };
    canvas->onWidgetSelected = [this] (VizWidget* widget, const juce::String& type, const juce::String& font)
    {
        if (inspector.isVisible())
            showInspectorFor (widget, type, font);
    };
    canvas->onGearClicked = [this] (VizWidget* widget, const juce::String& type, const juce::String& font)
    {
        if (inspector.isVisible())
        {
            inspector.clear();
            resized();
        }
        else
        {
            showInspectorFor (widget, type, font);
        }
    };
    canvas->onSelectionCleared = [this]
    {
        inspector.clear();
        resized();
    };

    inspector.onClose = [this]
    {
        inspector.clear();
        resized();
    };
    inspector.onRemove = [this]
    { canvas->removeSelected(); };
    wireInspectorEdits();

    addChildComponent (inspector);
}

void AudioPluginAudioProcessorEditor::wireEditBar()
{
    editBar.onAlign = [this] (int mode)
    { canvas->alignSelected (mode); };
    editBar.onDistribute = [this] (int axis)
    { canvas->distributeAll (axis); };
    editBar.onTidyUp = [this]
    { canvas->tidyUp(); };
    editBar.onSnapChanged = [this] (bool on)
    {
        UiSettings::of (audioProcessor.prefs().edit()).canvas.editSnap = on;
        audioProcessor.prefs().save();
        canvas->snapEnabled = on;
    };
    editBar.onGridChanged = [this] (int px)
    {
        // Stored as chosen; the canvas draws within the pitches it supports.
        UiSettings::of (audioProcessor.prefs().edit()).canvas.editGridPx = px;
        audioProcessor.prefs().save();
        canvas->gridPx = juce::jlimit (8, 48, px);
        canvas->repaint();
    };
    editBar.onAddWidget = [this]
    { setPaletteOpen (! paletteOpen); };
    editBar.onRatioChanged = [this] (double ratio)
    {
        chromeController.window().applyAspectRatio (ratio, true);
        setLayoutDirty (true);
        canvas->saveToFile();
    };
    editBar.onResolutionCommitted = [this] (int width, int height)
    { chromeController.window().applyTypedContentSize (width, height); };
}

void AudioPluginAudioProcessorEditor::wirePaletteAndDialogs()
{
    palette.onPick = [this] (const juce::String& type)
    { addWidgetFromPalette (type); };
    palette.onClose = [this]
    { setPaletteOpen (false); };
    addChildComponent (palette);
    promptsController.addTo (*this);

    zirovUzielDialog.onSave = [this] (const ChordDefinition& definition, bool sessionOnly)
    { adoptChordDefinition (definition, sessionOnly); };
    zirovUzielDialog.onCancel = [this]
    {
        play.feed().disarmCapture();
        zirovUzielDialog.setVisible (false);
    };
    zirovUzielDialog.onRecapture = [this]
    {
        play.feed().armCapture (MusicFeed::CaptureTarget::dialog);
        zirovUzielDialog.setVisible (false);
    };
    addChildComponent (zirovUzielDialog);
}

void AudioPluginAudioProcessorEditor::wireOptionsPanel()
{
    optionsPanel.fullSize = true;
    optionsPanel.onCloseRequested = [this]
    { optionsPanel.setVisible (false); };

    auto& updater = audioProcessor.prefs().autoUpdater();
    updater.onUpdateFound = [this]
    { recordOverlay.showToast ("An update is available", 3000); };
    updater.onNoUpdateFound = [] {};
    updater.onCycleFinished = [] {};
}

void AudioPluginAudioProcessorEditor::wireStatusBar()
{
    statusBar.onRecord = [this]
    { takes.toggle(); };
    statusBar.onRecordFormat = [this] (RecordFormat format)
    { takes.changeFormat (format); };
    statusBar.onGrabClip = [this]
    { return takes.grabClip(); };
    statusBar.onClipGrabbed = [this] (juce::Array<juce::File> files)
    { takes.announce (files, TakesController::Kind::audio); };
    statusBar.onSustainLatch = [this] (bool latched)
    { widgetContext.setSustain (latched); };
    statusBar.onKeyChosen = [this] (int keyIndex)
    { setGlobalKey (keyIndex); };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::setGlobalKey (int keyIndex)
{
    const int key = juce::jlimit (0, 23, keyIndex);
    UiSettings::of (audioProcessor.prefs().edit()).chords.globalKeyIndex = key;
    canvas->setGlobalKeyIndex (key);
    if (statusBar.keyIndex != key)
        statusBar.setKeyIndex (key);
}

void AudioPluginAudioProcessorEditor::setFocusMode (bool on)
{
    if (chromeController.focusMode() == on)
        return;
    chromeController.setFocusMode (on);
    refreshChrome();
}

TakesController::Hooks AudioPluginAudioProcessorEditor::takesHooks()
{
    TakesController::Hooks hooks;
    hooks.focusMode = [this]
    { return chromeController.focusMode(); };
    hooks.nativeWindow = [this]
    {
        TakesController::NativeWindow window;
        auto* top = getTopLevelComponent();
        if (auto* peer = top->getPeer())
            window.view = peer->getNativeHandle();
        if (auto* document = findParentComponentOfClass<juce::DocumentWindow>())
            window.titleBarPoints = juce::jmax (0, document->getHeight() - getHeight());
        window.cropTop = juce::jmax (0, top->getHeight() - getHeight());
        window.transparent = ! top->isOpaque();
        return window;
    };
    return hooks;
}

MidiFileController::Hooks AudioPluginAudioProcessorEditor::midiFileHooks()
{
    MidiFileController::Hooks hooks;
    hooks.fileBecameSource = [this]
    { play.showFileAsSource(); };
    hooks.relayout = [this]
    { resized(); };
    hooks.window = [this]
    { return findParentComponentOfClass<juce::DocumentWindow>(); };
    return hooks;
}

PluginsController::Hooks AudioPluginAudioProcessorEditor::pluginsHooks()
{
    PluginsController::Hooks hooks;
    hooks.instrumentChanged = [this]
    { play.refreshInstrumentButton(); };
    hooks.relayout = [this]
    { resized(); };
    hooks.layoutChanged = [this]
    {
        scheduleLayoutSave();
        setLayoutDirty (true);
    };
    hooks.pluginLoaded = [this]
    { unrestoredPluginState.reset(); };
    return hooks;
}

SourcesController::Hooks AudioPluginAudioProcessorEditor::sourcesHooks()
{
    SourcesController::Hooks hooks;
    hooks.sourcesChanged = [this]
    { play.applySourceMode(); };
    hooks.clearHeldMusic = [this]
    { play.clearHeldMusic(); };
    return hooks;
}

PlayController::Hooks AudioPluginAudioProcessorEditor::playHooks()
{
    PlayController::Hooks hooks;
    hooks.layoutChanged = [this]
    {
        scheduleLayoutSave();
        setLayoutDirty (true);
    };
    hooks.layoutSaveDue = [this]
    { scheduleLayoutSave(); };
    hooks.modesApplied = [this]
    {
        plugins.refreshList();
        SourceLabels::setTextIfChanged (topBar().midiSourceButton(), SourceLabels::midiSource (sources.listeningInputNames()));
        SourceLabels::setTextIfChanged (topBar().audioOutputButton(), SourceLabels::audioOutput (sources.audioOutputName()));
        resized();
    };
    hooks.listeningInputs = [this]
    { return sources.midiInputs().listeningCount(); };
    return hooks;
}
