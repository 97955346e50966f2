/*
 * Passes the window's plug-in requests to the processor's catalogue, which scans and lists, and to
 * its hosted instrument, which loads a plug-in and makes its editor. Results come back through the
 * callbacks given to setEvents, so set those before starting a scan or a load. Saved state goes by
 * way of the processor's pending slot, and state from a layout must first pass the scanned check.
 */
#include "engine/services/PluginsService.h"

#include "engine/PluginProcessor.h"

// All five callbacks are replaced together; one left empty in events clears the earlier listener.
void PluginsService::setEvents (Events events)
{
    auto& catalogue = processor.pluginCatalogue;
    catalogue.onScanProgress = std::move (events.scanProgress);
    catalogue.onScanFinished = std::move (events.scanFinished);

    auto& host = processor.externalInstrument;
    host.onPluginLoaded = std::move (events.loaded);
    host.onPluginError = std::move (events.error);
    host.onBeforePluginUnload = std::move (events.beforeUnload);
}

void PluginsService::startScan (PluginScanMode mode)
{
    processor.pluginCatalogue.startScan (mode);
}

void PluginsService::startScanIfNeeded()
{
    auto& catalogue = processor.pluginCatalogue;
    if (catalogue.helperAvailable && ! catalogue.scanCompleted)
        catalogue.startScan (PluginScanMode::Fast);
}

int PluginsService::lastScanSkippedCount() const
{
    return processor.pluginCatalogue.getLastScanSkippedCount();
}

int PluginsService::knownPluginCount() const
{
    return processor.pluginCatalogue.knownPluginList.getNumTypes();
}

juce::Array<juce::PluginDescription> PluginsService::availableInstruments() const
{
    return processor.pluginCatalogue.getAvailableInstruments();
}

void PluginsService::load (const juce::PluginDescription& description)
{
    processor.externalInstrument.loadPlugin (description);
}

bool PluginsService::isLoaded() const
{
    return processor.externalInstrument.isPluginLoaded();
}

juce::String PluginsService::loadedName() const
{
    return processor.externalInstrument.getPluginName();
}

juce::String PluginsService::loadedFormat() const
{
    return processor.externalInstrument.getLoadedDescription().pluginFormatName;
}

juce::AudioProcessorEditor* PluginsService::createEditor()
{
    return processor.externalInstrument.createEditor();
}

std::unique_ptr<juce::XmlElement> PluginsService::createStateXml() const
{
    return processor.externalInstrument.createStateXml();
}

void PluginsService::restoreState (std::unique_ptr<juce::XmlElement> state)
{
    // The slot is filled first because restorePendingPluginState takes no argument; a state still
    // waiting there is destroyed.
    processor.pendingPluginState = std::move (state);
    processor.restorePendingPluginState();
}

bool PluginsService::restoreLayoutState (const juce::XmlElement& state)
{
    const auto* descriptionXml = state.getFirstChildElement();
    juce::PluginDescription description;
    // The first child element must be the plug-in description. True here means nothing was
    // refused, not that something was loaded.
    if (descriptionXml == nullptr || ! description.loadFromXml (*descriptionXml))
        return true; // nothing a load could be asked for

    // The hosted instrument refuses a plug-in no scan found on every path. Asked at once, it
    // says so now, and a state waiting for the processor stays as it is.
    auto& host = processor.externalInstrument;
    if (! host.isScanned (description))
    {
        host.loadPlugin (description);
        return false;
    }

    // restoreState takes ownership while the caller keeps its element, so a deep copy is handed
    // over.
    restoreState (std::make_unique<juce::XmlElement> (state));
    return true;
}

const juce::XmlElement* PluginsService::pendingState() const noexcept
{
    return processor.pendingPluginState.get();
}
