/*
 * Connects the plug-ins service to the top bar, the menus, the warning overlay and the editor
 * window. User actions go out through runMenuChoice and the public methods to the service; what
 * comes of them returns through the events set in the constructor, which update the buttons and
 * then call the window's hooks. The offered list is a copy that refreshList renews, and both the
 * menu names and the index given to load refer to that copy.
 */
#include "window/plugins/PluginsController.h"

#include "base/TonariumLog.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PluginsService.h"
#include "look/IconTextButton.h"
#include "online/TonariumAnalytics.h"
#include "window/sources/SourceLabels.h"
#include "window/takes/RecordOverlay.h"

PluginsController::PluginsController (EngineServices& p, IconTextButton& plugin, IconTextButton& scan, RecordOverlay& o, Hooks h)
    : processor (p)
    , pluginButton (plugin)
    , scanButton (scan)
    , overlay (o)
    , hooks (std::move (h))
{
    // The handlers capture this, so they may stay with the service only as long as the controller
    // lives; the destructor replaces them with an empty set.
    PluginsService::Events events;
    events.scanProgress = [this] (int done, int total, const juce::String& inFlight)
    { scanProgress (done, total, inFlight); };
    events.scanFinished = [this]
    { scanFinished(); };
    events.loaded = [this]
    { pluginLoaded(); };
    events.error = [this] (const juce::String& message)
    { pluginError (message); };
    // The window owns the plug-in's editor, and an editor has to be destroyed before the processor
    // it belongs to.
    events.beforeUnload = [this]
    { hostedPluginWindow.reset(); };
    processor.plugins().setEvents (std::move (events));
}

PluginsController::~PluginsController()
{
    processor.plugins().setEvents ({});
}

//==============================================================================
void PluginsController::startScan (PluginScanMode mode)
{
    processor.plugins().startScan (mode);
}

void PluginsController::startScanIfNeeded()
{
    processor.plugins().startScanIfNeeded();
}

void PluginsController::load (int index)
{
    // The index counts in the list as last refreshed. juce::Array answers an index out of range
    // with a default-made description instead of failing.
    processor.plugins().load (availablePlugins[index]);
}

void PluginsController::refreshList()
{
    const auto& service = processor.plugins();
    availablePlugins = service.availableInstruments();
    SourceLabels::setTextIfChanged (pluginButton, SourceLabels::plugin (service.isLoaded(), service.loadedName()));
}

void PluginsController::openEditor()
{
    if (hostedPluginWindow != nullptr)
    {
        hostedPluginWindow->toFront (true);
        return;
    }

    // The editor arrives as a raw pointer and belongs to nobody until the window below takes it
    // over as its content.
    auto* editor = processor.plugins().createEditor();
    if (editor == nullptr)
        return;

    hostedPluginWindow = std::make_unique<HostedPluginWindow> (processor.plugins().loadedName(), editor);
    hostedPluginWindow->onClose = [this]
    { hostedPluginWindow.reset(); };

    hooks.layoutChanged();
}

TopBarMenus::PluginState PluginsController::state (int pluginMode) const
{
    TopBarMenus::PluginState s;
    s.pluginMode = pluginMode;
    // Names are added in list order without leaving any out, so a menu entry's position can be
    // handed back to load as its index.
    for (const auto& description : availablePlugins)
        s.names.add (description.name);
    s.loaded = processor.plugins().isLoaded();
    s.loadedName = processor.plugins().loadedName();
    s.scan = { scanStatus.scanDone, scanStatus.scanTotal, scanStatus.scanCurrent };
    return s;
}

//==============================================================================
void PluginsController::scanProgress (int done, int total, const juce::String& inFlight)
{
    // The report is stored before the button is touched, since its text, state and tooltip are
    // worked out from scanStatus.
    const bool refresh = scanStatus.report (done, total, inFlight, processor.plugins().knownPluginCount());

    SourceLabels::setTextIfChanged (scanButton, scanStatus.buttonText());
    scanButton.setEnabled (scanStatus.buttonEnabled());
    scanButton.setTooltip (scanStatus.tooltip());

    if (refresh)
        refreshList();

    hooks.instrumentChanged();
    hooks.relayout();
}

void PluginsController::scanFinished()
{
    // The skipped count has to be in place before the tooltip is built, which mentions it only
    // when it is above zero.
    scanStatus.scanEnded (processor.plugins().lastScanSkippedCount());
    scanButton.setTooltip (scanStatus.tooltip());
    refreshList();
}

void PluginsController::pluginLoaded()
{
    // The plug-in in use is now what layouts save.
    hooks.pluginLoaded();

    const auto format = processor.plugins().loadedFormat();
    // Only the format's name is passed on, in lower case, not which plug-in it was.
    TonariumAnalytics::track ("plugin_loaded", "format", format.toLowerCase());

    refreshList();
    hooks.instrumentChanged();
    hooks.relayout();
    hooks.layoutChanged();
}

void PluginsController::pluginError (const juce::String& message)
{
    TonariumLog::write ("External instrument: " + message);
    overlay.showWarning (message); // a failure: read to the end
    hooks.instrumentChanged();
    hooks.relayout();
}

// True means the choice was one of these four, not that it succeeded: openEditor also counts when
// the plug-in has no editor.
bool PluginsController::runMenuChoice (TopBarMenus::Choice choice)
{
    using TopBarMenus::Action;
    if (choice.action == Action::loadPlugin)
        load (choice.index);
    else if (choice.action == Action::openPluginEditor)
        openEditor();
    else if (choice.action == Action::scanFast)
        startScan (PluginScanMode::Fast);
    else if (choice.action == Action::scanThorough)
        startScan (PluginScanMode::Thorough);
    else
        return false;
    return true;
}
