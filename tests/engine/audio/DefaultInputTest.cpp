// The input a source opens when none is named: the driver's own default input, "system" on
// JACK, and on ALSA the configuration's default, whatever the driver's default output is.
#include "engine/audio/DefaultInput.h"

#include "engine/audio/DeviceManager.h"
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/SourceMixer.h"
#include "support/FakeAlsaConfig.h"
#include "support/FakeAudioDevices.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* what;
    const char* typeName;
    juce::StringArray inputs, outputs;
    // The index the fake driver gives as its default output. The expected input must not follow
    // it, even when it lies past the end of the list, as 5 does with one output.
    int defaultOutput;
    juce::String expected;
};

TEST (DefaultInput, IsTheDriversDefaultInputNotTheInputAtItsDefaultOutputsPlace)
{
    // In the first row the default output is at index 1, where the inputs have "USB Interface"; a
    // lookup by that index would miss the expected input at index 0. On JACK "system" is preferred
    // wherever it sits, and without it the first input is taken.
    const Case cases[] {
        { "default output second of two", "Fake", { "Built-in Microphone", "USB Interface" }, { "HDMI", "Speakers" }, 1, "Built-in Microphone" },
        { "default output out of range", "Fake", { "Built-in Microphone", "USB Interface" }, { "HDMI" }, 5, "Built-in Microphone" },
        { "JACK's sound card where it sits", "JACK", { "USB Interface", "system" }, { "system", "Speakers" }, 1, "system" },
        { "JACK without a sound card", "JACK", { "USB Interface", "Looper" }, { "Speakers", "Looper" }, 1, "USB Interface" },
        { "no input at all", "Fake", {}, { "HDMI", "Speakers" }, 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeAudioDevices devices;
        devices.inputNames = c.inputs;
        devices.outputNames = c.outputs;
        devices.defaultOutput = c.defaultOutput;
        const auto type = devices.makeType (c.typeName);
        // JUCE device types have no names to give until they have been scanned.
        type->scanForDevices();
        EXPECT_EQ (DefaultInput::of (*type), c.expected);
    }
}

// The manager creates its types on the first request and keeps ownership of them, so the pointer
// is good for as long as the manager lives. Returns null when this build has no such driver.
juce::AudioIODeviceType* typeNamed (juce::AudioDeviceManager& manager, const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

TEST (DefaultInput, OnAlsaWithoutACardIsTheConfigurationsDefaultAndNoPlugIn)
{
    // Made before the manager, so that the scan below reads this configuration.
    const FakeAlsaConfig config (FakeAlsaConfig::Default::nullDevice);
    DeviceManager manager;
    auto* alsa = typeNamed (manager, "ALSA");
    ASSERT_NE (alsa, nullptr);
    alsa->scanForDevices();
    EXPECT_EQ (DefaultInput::of (*alsa), FakeAlsaConfig::kDefaultDescription);
    // Checks the outputs first, then the inputs.
    for (const bool inputs : { false, true })
        for (const auto& plugIn : FakeAlsaConfig::pluginDescriptions())
            EXPECT_FALSE (alsa->getDeviceNames (inputs).contains (plugIn)) << plugIn;
}

TEST (DefaultInput, TheInputSourceOnAnApplicationPlayingThroughAlsaOpensAlsasDefault)
{
    const FakeAlsaConfig config (FakeAlsaConfig::Default::nullDevice);
    DeviceManager application;
    application.getAvailableDeviceTypes(); // made and scanned
    application.setCurrentAudioDeviceType ("ALSA", false);
    ASSERT_EQ (application.getCurrentAudioDeviceType(), "ALSA");

    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    InputMeterTap tap { mixer, SourceMixer::kInputSource };
    // The tap asks here which driver the application uses and opens its input on the same one. The
    // lambda holds a reference, so application is declared before the tap and outlives it.
    tap.applicationDevices = [&application]
    { return &application; };

    // An empty name asks for the default input.
    ASSERT_TRUE (tap.start ({})) << tap.lastError;
    EXPECT_EQ (tap.deviceManager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (tap.deviceManager.getAudioDeviceSetup().inputDeviceName, FakeAlsaConfig::kDefaultDescription);
    tap.stop();
    application.closeAudioDevice();
}
} // namespace
