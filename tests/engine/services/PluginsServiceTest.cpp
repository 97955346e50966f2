/*
 * Tests the plugins service on a processor that is never prepared and hosts no plugin. One test
 * checks the answers given when nothing is loaded. The other installs callbacks through the
 * service, fires them by hand on the catalogue and the host, and checks that each arrives with its
 * arguments.
 */
#include "engine/PluginProcessor.h"

#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"

#include <gtest/gtest.h>

namespace
{
class PluginsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleted before the processor is built, so it finds no settings from an earlier test.
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
    }

    // Declared before the processor, and so destroyed after it: the processor is built on these
    // ports.
    FakeMidiPorts ports;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};
} // namespace

TEST_F (PluginsServiceTest, WithoutAPluginNothingIsLoadedAndNothingIsSaved)
{
    auto& plugins = processor->plugins();
    EXPECT_FALSE (plugins.isLoaded());
    EXPECT_TRUE (plugins.loadedName().isEmpty());
    EXPECT_TRUE (plugins.loadedFormat().isEmpty());
    const auto state = plugins.createStateXml();
    // With no plugin the state is an empty element, not null; the lines below dereference it.
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "ExternalInstrument");
    // Neither count can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ (state->getNumAttributes() + state->getNumChildElements(), 0);
    EXPECT_EQ (plugins.createEditor(), nullptr);
}

TEST_F (PluginsServiceTest, TheEventsReachTheWindowUntilReplacedByEmptyOnes)
{
    auto& catalogue = ProcessorProbe::pluginCatalogue (*processor);
    auto& host = ProcessorProbe::externalInstrument (*processor);
    juce::StringArray heard;

    PluginsService::Events events;
    events.scanProgress = [&heard] (int done, int total, const juce::String& inFlight)
    { heard.add ("progress " + juce::String (done) + "/" + juce::String (total) + " " + inFlight); };
    events.scanFinished = [&heard]
    { heard.add ("finished"); };
    events.loaded = [&heard]
    { heard.add ("loaded"); };
    events.error = [&heard] (const juce::String& message)
    { heard.add ("error " + message); };
    events.beforeUnload = [&heard]
    { heard.add ("unload"); };
    processor->plugins().setEvents (std::move (events));

    catalogue.onScanProgress (3, 10, "a.vst3");
    catalogue.onScanFinished();
    host.onPluginLoaded();
    host.onPluginError ("no bus");
    host.onBeforePluginUnload();
    EXPECT_EQ (heard, juce::StringArray ({ "progress 3/10 a.vst3", "finished", "loaded", "error no bus", "unload" }));

    // Besides checking the reset, this drops the lambdas that refer to the local list before it
    // goes away.
    processor->plugins().setEvents ({});
    EXPECT_FALSE (catalogue.onScanProgress);
    EXPECT_FALSE (catalogue.onScanFinished);
    EXPECT_FALSE (host.onPluginLoaded);
    EXPECT_FALSE (host.onPluginError);
    EXPECT_FALSE (host.onBeforePluginUnload);
}
