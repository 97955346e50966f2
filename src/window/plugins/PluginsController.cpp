#include "window/plugins/PluginsController.h"

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "look/IconTextButton.h"
#include "online/TonariumAnalytics.h"
#include "window/sources/SourceLabels.h"
#include "window/takes/RecordOverlay.h"

namespace
{
constexpr int kErrorToastMs = 3000;
} // namespace

PluginsController::PluginsController (AudioPluginAudioProcessor& p, IconTextButton& plugin, IconTextButton& scan, RecordOverlay& o, Hooks h)
    : processor (p)
    , pluginButton (plugin)
    , scanButton (scan)
    , overlay (o)
    , hooks (std::move (h))
{
    auto& catalogue = processor.pluginCatalogue;
    catalogue.onScanProgress = [this] (int done, int total, const juce::String& inFlight)
    { scanProgress (done, total, inFlight); };
    catalogue.onScanFinished = [this]
    { refreshList(); };

    auto& host = processor.externalInstrument;
    host.onPluginLoaded = [this]
    { pluginLoaded(); };
    host.onPluginError = [this] (const juce::String& message)
    { pluginError (message); };
    host.onBeforePluginUnload = [this]
    { hostedPluginWindow.reset(); };
}

PluginsController::~PluginsController()
{
    processor.pluginCatalogue.onScanProgress = nullptr;
    processor.pluginCatalogue.onScanFinished = nullptr;
    processor.externalInstrument.onPluginLoaded = nullptr;
    processor.externalInstrument.onPluginError = nullptr;
    processor.externalInstrument.onBeforePluginUnload = nullptr;
}

//==============================================================================
void PluginsController::startScan (PluginCatalogue::ScanMode mode)
{
    processor.pluginCatalogue.startScan (mode);
}

void PluginsController::startScanIfNeeded()
{
    auto& catalogue = processor.pluginCatalogue;
    if (catalogue.helperAvailable && ! catalogue.scanCompleted)
        catalogue.startScan (PluginCatalogue::ScanMode::Fast);
}

void PluginsController::load (int index)
{
    processor.externalInstrument.loadPlugin (availablePlugins[index]);
}

void PluginsController::refreshList()
{
    availablePlugins = processor.pluginCatalogue.getAvailableInstruments();

    const auto& host = processor.externalInstrument;
    SourceLabels::setTextIfChanged (pluginButton, SourceLabels::plugin (host.isPluginLoaded(), host.getPluginName()));
}

void PluginsController::openEditor()
{
    if (hostedPluginWindow != nullptr)
    {
        hostedPluginWindow->toFront (true);
        return;
    }

    auto* editor = processor.externalInstrument.createEditor();
    if (editor == nullptr)
        return;

    hostedPluginWindow = std::make_unique<HostedPluginWindow> (processor.externalInstrument.getPluginName(), editor);
    hostedPluginWindow->onClose = [this]
    { hostedPluginWindow.reset(); };

    hooks.layoutChanged();
}

TopBarMenus::PluginState PluginsController::state (int pluginMode) const
{
    TopBarMenus::PluginState s;
    s.pluginMode = pluginMode;
    for (const auto& description : availablePlugins)
        s.names.add (description.name);
    s.loaded = processor.externalInstrument.isPluginLoaded();
    s.loadedName = processor.externalInstrument.getPluginName();
    s.scan = &scanStatus;
    return s;
}

//==============================================================================
void PluginsController::scanProgress (int done, int total, const juce::String& inFlight)
{
    const bool refresh = scanStatus.report (done, total, inFlight, processor.pluginCatalogue.knownPluginList.getNumTypes());

    SourceLabels::setTextIfChanged (scanButton, scanStatus.buttonText());
    scanButton.setEnabled (scanStatus.buttonEnabled());
    scanButton.setTooltip (scanStatus.tooltip());

    if (refresh)
        refreshList();

    hooks.instrumentChanged();
    hooks.relayout();
}

void PluginsController::pluginLoaded()
{
    // The plug-in in use is now what layouts save.
    hooks.pluginLoaded();

    const auto format = processor.externalInstrument.getLoadedDescription().pluginFormatName;
    TonariumAnalytics::track ("plugin_loaded", "format", format.toLowerCase());

    refreshList();
    hooks.instrumentChanged();
    hooks.relayout();
    hooks.layoutChanged();
}

void PluginsController::pluginError (const juce::String& message)
{
    TonariumLog::write ("External instrument: " + message);
    overlay.showToast (message, kErrorToastMs);
    hooks.instrumentChanged();
    hooks.relayout();
}
