// The callbacks the main window gives its children and the processor's objects. Their order is
// part of the contract: what is installed before the start-up layout loads runs during it,
// everything after it cannot fire then.

#include "base/TonariumLog.h"
#include "canvas/VizCatalog.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "window/CarriedXml.h"
#include "window/PluginEditor.h"

namespace
{
/** Tags the canvas writes itself on the layout's root; the window keeps no copy of these. */
bool isCanvasOwnAttribute (const juce::Identifier& name)
{
    static const juce::Identifier own[] { "cols", "rows", "width", "height" };
    return std::find (std::begin (own), std::end (own), name) != std::end (own);
}
} // namespace

void AudioPluginAudioProcessorEditor::installLayoutHooks()
{
    canvas->onRestoreWindowSize = [this] (int width, int height)
    {
        if (width > 0 && height > 0)
            layoutContentSize = { width, height };
    };

    // Layout-level attributes and children that only later window code interprets: kept as read,
    // so a layout saved meanwhile carries them on.
    canvas->writeLayoutExtras = [this] (juce::XmlElement& root, bool)
    {
        if (layoutExtras != nullptr)
            CarriedXml::addMissing (*layoutExtras, root);
    };

    canvas->readLayoutExtras = [this] (const juce::XmlElement& root)
    {
        layoutExtras = std::make_unique<juce::XmlElement> ("LayoutExtras");

        for (int i = 0; i < root.getNumAttributes(); ++i)
            if (const juce::Identifier name (root.getAttributeName (i)); ! isCanvasOwnAttribute (name))
                layoutExtras->setAttribute (name, root.getAttributeValue (i));

        for (const auto* child : root.getChildIterator())
            if (! child->hasTagName ("Widget"))
                layoutExtras->addChildElement (new juce::XmlElement (*child));
    };
}

void AudioPluginAudioProcessorEditor::wireCanvasAndInspector()
{
    canvas->colorTheme = processor.settings.look.vizColorMap;

    canvas->onGlobalKeyChanged = [this] (int keyIndex)
    { setGlobalKey (keyIndex); };
    canvas->onZirovUzielRequest = [this] (const VizWidget::ZirovUzielRequest& request)
    { handleChordLabelRequest (request); };
    canvas->onSaveTypeDefaults = [this] (const juce::String& type, const juce::XmlElement& settings)
    {
        processor.settings.canvas.setWidgetDefaults (type, settings);
        processor.saveAppPrefs();
    };
    canvas->typeDefaults = [this] (const juce::String& type) -> const juce::XmlElement*
    {
        const auto& defaults = processor.settings.canvas.widgetDefaults;
        return defaults != nullptr ? defaults->getChildByName (type) : nullptr;
    };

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
            inspector.setVisible (false);
        else
            showInspectorFor (widget, type, font);
        resized();
    };
    canvas->onSelectionCleared = [this]
    {
        inspector.setVisible (false);
        resized();
    };

    inspector.onClose = [this]
    {
        inspector.setVisible (false);
        resized();
    };
    inspector.onRemove = [this]
    {
        canvas->removeSelected();
        inspector.setVisible (false);
        resized();
    };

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
        processor.settings.canvas.editSnap = on;
        processor.saveAppPrefs();
        canvas->snapEnabled = on;
    };
    editBar.onGridChanged = [this] (int px)
    {
        // Stored as chosen; the canvas draws within the pitches it supports.
        processor.settings.canvas.editGridPx = px;
        processor.saveAppPrefs();
        canvas->gridPx = juce::jlimit (8, 48, px);
        canvas->repaint();
    };
    editBar.onAddWidget = [this]
    {
        palette.setVisible (! palette.isVisible());
        resized();
    };
    editBar.onRatioChanged = [this] (double ratio)
    {
        applyAspectRatio (ratio, true);
        setLayoutDirty (true);
        canvas->saveToFile();
    };
    editBar.onResolutionCommitted = [this] (int width, int height)
    { applyTypedContentSize (width, height); };
}

void AudioPluginAudioProcessorEditor::wirePaletteAndDialogs()
{
    palette.onPick = [this] (const juce::String& type)
    { addWidgetFromPalette (type); };
    palette.onClose = [this]
    {
        palette.setVisible (false);
        resized();
    };
    addChildComponent (palette);
    addChildComponent (promptDialog);

    bugReportDialog.systemInfoProvider = [this]
    {
        juce::DynamicObject::Ptr info (new juce::DynamicObject());
        info->setProperty ("format", AudioPluginAudioProcessor::wrapperDescription (processor.wrapperType));
        info->setProperty ("os", juce::SystemStats::getOperatingSystemName());
        return info;
    };
    addChildComponent (bugReportDialog);

    zirovUzielDialog.onSave = [this] (const ChordDefinition& definition, bool sessionOnly)
    { adoptChordDefinition (definition, sessionOnly); };
    zirovUzielDialog.onCancel = [this]
    {
        musicFeed.disarmCapture();
        zirovUzielDialog.setVisible (false);
    };
    zirovUzielDialog.onRecapture = [this]
    {
        musicFeed.armCapture (MusicFeed::CaptureTarget::dialog);
        zirovUzielDialog.setVisible (false);
    };
    addChildComponent (zirovUzielDialog);
}

void AudioPluginAudioProcessorEditor::wireOptionsPanel()
{
    optionsPanel.fullSize = true;
    optionsPanel.onCloseRequested = [this]
    { optionsPanel.setVisible (false); };

    auto& updater = processor.autoUpdater;
    updater.onUpdateFound = [this]
    { recordOverlay.showToast ("An update is available", 3000); };
    updater.onNoUpdateFound = [] {};
    updater.onCycleFinished = [] {};

    lessonClient.setDelayMs (juce::jlimit (0, 2000, processor.settings.lesson.lessonDelayMs));
    lessonClient.onStateChange = [this]
    { pushLessonToPanel(); };
}

void AudioPluginAudioProcessorEditor::wireStatusBar()
{
    statusBar.onRecord = [this]
    { toggleRecording(); };
    statusBar.onRecordFormat = [this] (int format)
    {
        processor.settings.takes.recordFormat = (RecordFormat) juce::jlimit (0, 2, format);
        processor.saveAppPrefs();
    };
    statusBar.onGrabClip = []
    { return juce::Array<juce::File>(); };
    statusBar.onClipGrabbed = [this] (juce::Array<juce::File> files)
    {
        if (! files.isEmpty())
            statusBar.showSavedMessage (files.getFirst(), files.size() - 1);
    };
    statusBar.onSustainLatch = [this] (bool latched)
    { sustainSetter() (latched); };
    statusBar.onKeyChosen = [this] (int keyIndex)
    { setGlobalKey (keyIndex); };
}

void AudioPluginAudioProcessorEditor::wireInstrumentHosts()
{
    processor.sampledInstrument.onLoaded = [this] (const juce::String&, bool)
    { refreshInstrumentButton(); };

    processor.pluginCatalogue.onScanProgress = [this] (int done, int total, const juce::String&)
    {
        scanButton.setButtonText (total > 0 ? "Scanning " + juce::String (done) + "/" + juce::String (total) : "Scanning");
    };
    processor.pluginCatalogue.onScanFinished = [this]
    {
        scanButton.setButtonText ("Scan");
        refreshPluginList();
    };

    processor.externalInstrument.onPluginLoaded = [this]
    {
        refreshPluginList();
        refreshInstrumentButton();
        resized();
    };
    processor.externalInstrument.onPluginError = [this] (const juce::String& message)
    {
        TonariumLog::write ("Plug-in: " + message);
        recordOverlay.showToast (message, 6000);
    };
    processor.externalInstrument.onBeforePluginUnload = [] {};
}

//==============================================================================
void AudioPluginAudioProcessorEditor::setGlobalKey (int keyIndex)
{
    const int key = juce::jlimit (0, 23, keyIndex);
    processor.settings.chords.globalKeyIndex = key;
    canvas->setGlobalKeyIndex (key);
    if (statusBar.keyIndex != key)
        statusBar.setKeyIndex (key);
}

void AudioPluginAudioProcessorEditor::setLayoutDirty (bool dirty)
{
    if (activePresetName.isEmpty())
        dirty = false;

    if (layoutDirty == dirty)
        return;

    layoutDirty = dirty;
    WidgetCanvas::setActivePresetDirty (dirty);
    layoutButton.repaint();
}

void AudioPluginAudioProcessorEditor::setFocusMode (bool on)
{
    if (focusMode == on)
        return;
    focusMode = on;
    refreshChrome();
}

void AudioPluginAudioProcessorEditor::addWidgetFromPalette (const juce::String& type)
{
    const auto* info = VizCatalog::find (type);
    if (info == nullptr)
        return;

    canvas->pushUndo();
    auto* widget = canvas->addWidget (type, 0.0f, 0.0f, (float) info->defaultW, (float) info->defaultH, {});
    if (widget == nullptr)
        return;

    if (const auto* defaults = canvas->typeDefaults ? canvas->typeDefaults (type) : nullptr)
        widget->readSettings (*defaults);

    canvas->relayout();
    canvas->saveToFile();
    setLayoutDirty (true);
}

void AudioPluginAudioProcessorEditor::showInspectorFor (VizWidget* widget, const juce::String& type, const juce::String& font)
{
    if (widget == nullptr)
        return;
    inspector.show (VizCatalog::titleOf (type), font, widget->createSettingsEditor ([this]
                                                                                    {
                                                                                        canvas->pushSettingsUndo();
                                                                                        canvas->saveToFile();
                                                                                        setLayoutDirty (true); }),
                    widget);
    inspector.setVisible (true);
    inspector.toFront (false);
}
