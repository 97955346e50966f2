#pragma once

#include "engine/plugins/FixturePaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace PluginTestSupport
{
/** Runs the message loop until `done` holds or the time is up; returns `done()`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000);

/** The description the VST3 format gives for a bundle (the first type it finds). */
juce::PluginDescription describe (const juce::File& bundle);

/** A plug-in format that hands every creation request to the test, which completes it when and
    how it likes: it stands in for a plug-in that takes its time to be created. The requests live
    outside the format, so a test can complete one after the format's owner is gone. */
class DeferredFormat final : public juce::AudioPluginFormat
{
public:
    struct Request
    {
        juce::PluginDescription description;
        PluginCreationCallback callback;
    };

    using Requests = std::shared_ptr<std::vector<Request>>;

    explicit DeferredFormat (Requests store)
        : requests (std::move (store))
    {
    }

    static constexpr const char* kName = "Deferred";

    /** A description this format answers for, naming the given plug-in. */
    static juce::PluginDescription describe (const juce::String& name);

    juce::String getName() const override { return kName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription& description, double, int, PluginCreationCallback callback) override
    {
        requests->push_back ({ description, std::move (callback) });
    }

    Requests requests;
};

/** A real instance of the stereo test instrument, created synchronously. */
std::unique_ptr<juce::AudioPluginInstance> createTestSynth();
} // namespace PluginTestSupport
