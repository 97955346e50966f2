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
    auto& catalogue = processor.plugins().catalogue();
    catalogue.onScanProgress = [this] (int done, int total, const juce::String& inFlight)
    { scanProgress (done, total, inFlight); };
    catalogue.onScanFinished = [this]
    { refreshList(); };

    auto& host = processor.plugins().instrument();
    host.onPluginLoaded = [this]
    { pluginLoaded(); };
    host.onPluginError = [this] (const juce::String& message)
    { pluginError (message); };
    host.onBeforePluginUnload = [this]
    { hostedPluginWindow.reset(); };
}

PluginsController::~PluginsController()
{
    processor.plugins().catalogue().onScanProgress = nullptr;
    processor.plugins().catalogue().onScanFinished = nullptr;
    processor.plugins().instrument().onPluginLoaded = nullptr;
    processor.plugins().instrument().onPluginError = nullptr;
    processor.plugins().instrument().onBeforePluginUnload = nullptr;
}

//==============================================================================
void PluginsController::startScan (PluginCatalogue::ScanMode mode)
{
    processor.plugins().catalogue().startScan (mode);
}

void PluginsController::startScanIfNeeded()
{
    auto& catalogue = processor.plugins().catalogue();
    if (catalogue.helperAvailable && ! catalogue.scanCompleted)
        catalogue.startScan (PluginCatalogue::ScanMode::Fast);
}

void PluginsController::load (int index)
{
    processor.plugins().instrument().loadPlugin (availablePlugins[index]);
}

void PluginsController::refreshList()
{
    availablePlugins = processor.plugins().catalogue().getAvailableInstruments();

    const auto& host = processor.plugins().instrument();
    SourceLabels::setTextIfChanged (pluginButton, SourceLabels::plugin (host.isPluginLoaded(), host.getPluginName()));
}

void PluginsController::openEditor()
{
    if (hostedPluginWindow != nullptr)
    {
        hostedPluginWindow->toFront (true);
        return;
    }

    auto* editor = processor.plugins().instrument().createEditor();
    if (editor == nullptr)
        return;

    hostedPluginWindow = std::make_unique<HostedPluginWindow> (processor.plugins().instrument().getPluginName(), editor);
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
    s.loaded = processor.plugins().instrument().isPluginLoaded();
    s.loadedName = processor.plugins().instrument().getPluginName();
    s.scan = &scanStatus;
    return s;
}

//==============================================================================
void PluginsController::scanProgress (int done, int total, const juce::String& inFlight)
{
    const bool refresh = scanStatus.report (done, total, inFlight, processor.plugins().catalogue().knownPluginList.getNumTypes());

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

    const auto format = processor.plugins().instrument().getLoadedDescription().pluginFormatName;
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

bool PluginsController::runMenuChoice (TopBarMenus::Choice choice)
{
    using TopBarMenus::Action;
    if (choice.action == Action::loadPlugin)
        load (choice.index);
    else if (choice.action == Action::openPluginEditor)
        openEditor();
    else if (choice.action == Action::scanFast)
        startScan (PluginCatalogue::ScanMode::Fast);
    else if (choice.action == Action::scanThorough)
        startScan (PluginCatalogue::ScanMode::Thorough);
    else
        return false;
    return true;
}
