#include "engine/audio/AudioInputSource.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "engine/audio/StandaloneBridge.h"

#include "support/CapturedLog.h"
#include "support/FakeAudioDevices.h"

#include <gtest/gtest.h>

namespace
{
/** The standalone shell's own device manager, playing through a fake device. */
struct ShellDevices
{
    ShellDevices()
    {
        manager.addAudioDeviceType (devices.makeType());
        EXPECT_TRUE (manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr).isEmpty());
        instance = this;
        TonariumBridge::getAudioDeviceManager = []
        { return &instance->manager; };
    }

    ~ShellDevices()
    {
        TonariumBridge::getAudioDeviceManager = nullptr;
        instance = nullptr;
    }

    static inline ShellDevices* instance = nullptr;
    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
};

struct InputFixture
{
    explicit InputFixture (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
        : source (mixer, permissions, wrapper)
    {
        mixer.prepare (48000.0, 256);
        source.inputMeterTap.deviceManager.addAudioDeviceType (devices.makeType());
    }

    bool slotEnabled() const { return mixer.controls (SourceMixer::kInputSource).enabled.load(); }

    FakeAudioDevices devices;
    SourceMixer mixer;
    PermissionRequest permissions;
    AudioInputSource source;
    CapturedLog log;
};

const juce::String kConflictLine =
    "Audio input: that is the SAME device the synth is playing through. A duplex driver (ASIO) cannot be opened"
    " twice in one process, so this is a device conflict, NOT a microphone permission problem.";
} // namespace

TEST (AudioInputSource, OpensTheSavedDeviceAndEnablesTheSlot)
{
    InputFixture f;
    f.source.setEnabled (true, "USB Interface");

    EXPECT_TRUE (f.slotEnabled());
    EXPECT_TRUE (f.source.inputMeterTap.running.load());
    EXPECT_EQ (f.source.inputMeterTap.deviceName, "USB Interface");
    EXPECT_FALSE (f.source.inputFallbackPending.load());
    EXPECT_TRUE (f.log.lines().isEmpty());

    // Enabling again with the same device returns at once with the tap still running.
    auto* device = f.devices.current;
    f.source.setEnabled (true, "USB Interface");
    EXPECT_EQ (f.devices.current, device);
    EXPECT_TRUE (f.source.inputMeterTap.running.load());

    f.source.setEnabled (false, "USB Interface");
    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    EXPECT_EQ (f.devices.current, nullptr);
}

TEST (AudioInputSource, MissingSavedDeviceFallsBackToTheSystemDefault)
{
    InputFixture f;
    f.source.setEnabled (true, "Studio Mic");

    EXPECT_TRUE (f.slotEnabled());
    EXPECT_EQ (f.devices.current->getName(), "Built-in Microphone");
    EXPECT_TRUE (f.source.inputMeterTap.deviceName.isEmpty());
    EXPECT_TRUE (f.log.contains ("Audio input: \"Studio Mic\" is not connected -- falling back to the system default"
                                 " for now (the saved choice is kept)."));
    EXPECT_TRUE (f.source.inputFallbackPending.exchange (false));
    EXPECT_EQ (f.source.inputFallbackNotice, "Studio Mic isn't connected. Using the system default");
    EXPECT_EQ (f.permissions.pending(), Permission::none);
}

TEST (AudioInputSource, DevicePluggedInLaterIsFoundAtTheNextSwitchOn)
{
    InputFixture f;
    f.source.setEnabled (true, "Studio Mic");
    ASSERT_TRUE (f.source.inputFallbackPending.exchange (false));
    f.source.setEnabled (false, "Studio Mic");

    f.devices.inputNames.add ("Studio Mic");
    f.source.setEnabled (true, "Studio Mic");

    EXPECT_EQ (f.devices.current->getName(), "Studio Mic");
    EXPECT_EQ (f.source.inputMeterTap.deviceName, "Studio Mic");
    EXPECT_FALSE (f.source.inputFallbackPending.load());
}

TEST (AudioInputSource, FailedOpenAsksForTheMicrophone)
{
    ShellDevices shell; // plays through "USB Interface"
    InputFixture f;
    f.devices.openErrors["Built-in Microphone"] = "Permission denied";

    f.source.setEnabled (true, "Built-in Microphone");

    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    EXPECT_EQ (f.log.lines(), juce::StringArray ("Audio input: could not open device \"Built-in Microphone\": "
                                                 "Permission denied [output device currently open: \"USB Interface\"]"));
    EXPECT_EQ (f.permissions.pending(), Permission::microphone);
}

TEST (AudioInputSource, SameDeviceAsTheOutputIsAConflictNotAPermission)
{
    ShellDevices shell;
    InputFixture f;
    f.devices.openErrors["USB Interface"] = "Device busy";

    f.source.setEnabled (true, "USB Interface");

    const juce::String openLine = "Audio input: could not open device \"USB Interface\": Device busy"
                                  " [output device currently open: \"USB Interface\"]";
    EXPECT_EQ (f.log.lines(), juce::StringArray (openLine, kConflictLine));
    EXPECT_EQ (f.permissions.pending(), Permission::none);
}

TEST (AudioInputSource, FailedDefaultWithoutAShellNamesTheSystemDefault)
{
    InputFixture f;
    f.devices.openErrors["Built-in Microphone"] = "No access";

    f.source.setEnabled (true, {});

    EXPECT_EQ (f.log.lines(), juce::StringArray ("Audio input: could not open device \"<system default>\": No access"
                                                 " [output device currently open: \"\"]"));
    EXPECT_EQ (f.permissions.pending(), Permission::microphone);
}

TEST (AudioInputSource, OutsideTheStandaloneApplicationSwitchingOnDoesNothing)
{
    InputFixture f { juce::AudioProcessor::wrapperType_VST3 };
    f.source.setEnabled (true, "USB Interface");

    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    EXPECT_EQ (f.devices.scans, 0);
    EXPECT_TRUE (f.log.lines().isEmpty());
}

TEST (AudioInputSource, StartTakesTheSavedChoiceAsItIsThenAndStopKeepsTheSlotSwitch)
{
    InputFixture f;
    juce::String savedDevice ("Built-in Microphone");
    bool savedMono = true;
    f.source.useSavedChoice (savedDevice, savedMono);

    // A session loaded while the source is off changes the choice; the next start follows it.
    savedDevice = "USB Interface";
    savedMono = false;
    CaptureSource& source = f.source;
    source.start();

    EXPECT_TRUE (source.isRunning());
    EXPECT_EQ (f.devices.current->getName(), "USB Interface");
    EXPECT_FALSE (f.source.inputMeterTap.mono.load());
    EXPECT_EQ (source.slot(), SourceMixer::kInputSource);

    source.stop();
    EXPECT_FALSE (source.isRunning());
    EXPECT_TRUE (f.slotEnabled()) << "a device restart starts it again";

    f.source.switchWithSavedChoice (false);
    EXPECT_FALSE (f.slotEnabled());
}
