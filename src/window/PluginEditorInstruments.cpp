// The built-in instrument and the hosted plug-in as the main window shows them: button texts,
// scan progress, the plug-in's editor window and the host's events.

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "online/TonariumAnalytics.h"
#include "window/PluginEditor.h"
#include "window/sources/SourceLabels.h"

void AudioPluginAudioProcessorEditor::wireInstrumentHosts()
{
    audioProcessor.play().sampledInstrument().onLoaded = [this] (const juce::String&, bool)
    { refreshInstrumentButton(); };

    audioProcessor.plugins().catalogue().onScanProgress = [this] (int done, int total, const juce::String& inFlight)
    { handleScanProgress (done, total, inFlight); };
    audioProcessor.plugins().catalogue().onScanFinished = [this]
    { refreshPluginList(); };

    audioProcessor.plugins().instrument().onPluginLoaded = [this]
    {
        // The plug-in in use is now what layouts save.
        unrestoredPluginState.reset();
        handlePluginLoaded();
    };
    audioProcessor.plugins().instrument().onPluginError = [this] (const juce::String& message)
    { handlePluginError (message); };
    audioProcessor.plugins().instrument().onBeforePluginUnload = [this]
    { hostedPluginWindow.reset(); };
}

void AudioPluginAudioProcessorEditor::chooseSourceMode (int mode)
{
    const auto previousLive = liveSourceMode;
    sourceMode = juce::jlimit (0, 3, mode);

    // FILE chosen by hand changes neither the live mode nor the layout.
    if (sourceMode == 3)
    {
        applySourceMode();
        return;
    }

    liveSourceMode = sourceMode;
    applySourceMode();
    if (sourceMode == previousLive)
        return;

    scheduleLayoutSave();
    setLayoutDirty (true);
}

void AudioPluginAudioProcessorEditor::choosePluginMode (int mode)
{
    pluginMode = juce::jlimit (0, 1, mode);
    applySourceMode();
    scheduleLayoutSave();
    setLayoutDirty (true);
}

void AudioPluginAudioProcessorEditor::openPluginEditor()
{
    openHostedPluginEditor();
}

void AudioPluginAudioProcessorEditor::startPluginScan()
{
    audioProcessor.plugins().catalogue().startScan (PluginCatalogue::ScanMode::Fast);
}

void AudioPluginAudioProcessorEditor::refreshInstrumentButton()
{
    const auto text = SourceLabels::instrument (audioProcessor.play().availableInstruments(),
                                                audioProcessor.prefs().values().play.internalInstrument,
                                                audioProcessor.play().sampledInstrument().loading.load (std::memory_order_relaxed));
    SourceLabels::setTextIfChanged (instrumentButton, text);
}

void AudioPluginAudioProcessorEditor::refreshPluginList()
{
    availablePlugins = audioProcessor.plugins().catalogue().getAvailableInstruments();

    const auto& host = audioProcessor.plugins().instrument();
    SourceLabels::setTextIfChanged (pluginButton, SourceLabels::plugin (host.isPluginLoaded(), host.getPluginName()));
}

void AudioPluginAudioProcessorEditor::handleScanProgress (int done, int total, const juce::String& inFlight)
{
    const bool refresh = scanStatus.report (done, total, inFlight, audioProcessor.plugins().catalogue().knownPluginList.getNumTypes());

    SourceLabels::setTextIfChanged (scanButton, scanStatus.buttonText());
    scanButton.setEnabled (scanStatus.buttonEnabled());
    scanButton.setTooltip (scanStatus.tooltip());

    if (refresh)
        refreshPluginList();

    refreshInstrumentButton();
    resized();
}

void AudioPluginAudioProcessorEditor::handlePluginLoaded()
{
    const auto format = audioProcessor.plugins().instrument().getLoadedDescription().pluginFormatName;
    TonariumAnalytics::track ("plugin_loaded", "format", format.toLowerCase());

    refreshPluginList();
    refreshInstrumentButton();
    resized();
    scheduleLayoutSave();
    setLayoutDirty (true);
}

void AudioPluginAudioProcessorEditor::handlePluginError (const juce::String& message)
{
    TonariumLog::write ("External instrument: " + message);
    recordOverlay.showToast (message, 3000);
    refreshInstrumentButton();
    resized();
}

void AudioPluginAudioProcessorEditor::openHostedPluginEditor()
{
    if (hostedPluginWindow != nullptr)
    {
        hostedPluginWindow->toFront (true);
        return;
    }

    auto* editor = audioProcessor.plugins().instrument().createEditor();
    if (editor == nullptr)
        return;

    hostedPluginWindow = std::make_unique<HostedPluginWindow> (audioProcessor.plugins().instrument().getPluginName(), editor);
    hostedPluginWindow->onClose = [this]
    { hostedPluginWindow.reset(); };

    scheduleLayoutSave();
    setLayoutDirty (true);
}
