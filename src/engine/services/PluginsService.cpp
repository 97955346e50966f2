#include "engine/services/PluginsService.h"

#include "engine/PluginProcessor.h"

ExternalInstrument& PluginsService::instrument() noexcept
{
    return processor.externalInstrument;
}

PluginCatalogue& PluginsService::catalogue() noexcept
{
    return processor.pluginCatalogue;
}

void PluginsService::restoreState (std::unique_ptr<juce::XmlElement> state)
{
    processor.pendingPluginState = std::move (state);
    processor.restorePendingPluginState();
}

const juce::XmlElement* PluginsService::pendingState() const noexcept
{
    return processor.pendingPluginState.get();
}
