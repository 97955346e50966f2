/*
 * Gives the plug-in tests real fixture instruments and hand-made descriptions, and lets them wait
 * while messages are handled.
 */
#include "engine/plugins/PluginTestSupport.h"

#include "support/TestWait.h"

namespace PluginTestSupport
{
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    return pumpMessagesUntil (done, timeoutMs);
}

juce::PluginDescription describe (const juce::File& bundle)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());
    // Returned by value, as the array deletes its descriptions on leaving; a bundle without types
    // gives an empty description.
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

juce::PluginDescription DeferredFormat::describe (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = kName;
    d.fileOrIdentifier = "deferred:" + name;
    d.isInstrument = true;
    return d;
}

std::unique_ptr<juce::AudioPluginInstance> createTestSynth()
{
    juce::VST3PluginFormat vst3;
    juce::String error;
    // The error text is dropped: a failed creation shows only as a null pointer.
    return vst3.createInstanceFromDescription (describe (FixturePaths::testSynth()), 48000, 256, error);
}
} // namespace PluginTestSupport
