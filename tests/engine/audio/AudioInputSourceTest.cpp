/*
 * Switches an AudioInputSource on and off against fake audio drivers and checks what that leaves
 * behind: the mixer slot's switch, the input tap's state, the log lines and the pending permission
 * request. InputFixture registers a fake driver with the tap's own device manager, so setEnabled
 * opens fake devices whose names and open errors a test sets beforehand. Where the outcome depends
 * on the synth's output, ShellDevices or ScopedShell publishes a second device manager through the
 * global TonariumBridge hook. That hook has to be in place before the source is switched on, since
 * a failed open is judged by the output found there.
 */
#include "engine/audio/AudioInputSource.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "engine/audio/StandaloneBridge.h"

#include "engine/audio/DeviceManager.h"
#include "support/CapturedLog.h"
#include "support/FakeAlsaConfig.h"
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
        // JUCE returns an empty string on success. With the fourth argument false, a failure to
        // open is not covered up by picking another device.
        EXPECT_TRUE (manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr).isEmpty());
        instance = this;
        // The lambda captures nothing and finds the manager through the static instance, so one
        // ShellDevices at a time can be bridged.
        TonariumBridge::getAudioDeviceManager = []
        { return &instance->manager; };
    }

    ~ShellDevices()
    {
        // The hook goes first because its lambda dereferences instance, which is null from the
        // next line on.
        TonariumBridge::getAudioDeviceManager = nullptr;
        instance = nullptr;
    }

    static inline ShellDevices* instance = nullptr;
    // Declared before manager and so destroyed after it: the open device still reports to these
    // fakes while the manager closes it.
    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
};

/** A shell's device manager of the test's own, bridged while this lives. */
struct ScopedShell
{
    explicit ScopedShell (juce::AudioDeviceManager& manager)
    {
        // Set before the hook is installed, so that a call through the hook finds the manager and
        // not null.
        current = &manager;
        TonariumBridge::getAudioDeviceManager = []
        { return current; };
    }

    ~ScopedShell()
    {
        TonariumBridge::getAudioDeviceManager = nullptr;
        current = nullptr;
    }

    static inline juce::AudioDeviceManager* current = nullptr;
};

struct InputFixture
{
    explicit InputFixture (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
        : source (mixer, permissions, wrapper)
    {
        mixer.prepare (48000.0, 256);
        // JUCE creates the platform's real drivers when a manager has no device types yet. Adding
        // the fake type before first use keeps the machine's own devices out of the test.
        source.inputMeterTap.deviceManager.addAudioDeviceType (devices.makeType());
    }

    bool slotEnabled() const { return mixer.controls (SourceMixer::kInputSource).enabled.load(); }

    // The source is built from mixer and permissions, so both stand before it here and outlive it.
    FakeAudioDevices devices;
    SourceMixer mixer;
    PermissionRequest permissions;
    AudioInputSource source;
    CapturedLog log;
};

// Compared as a whole line with the log, so a change of wording in the source has to be made here
// too.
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
    // An unchanged pointer stands for a device that was kept open rather than closed and opened
    // again.
    EXPECT_EQ (f.devices.current, device);
    EXPECT_TRUE (f.source.inputMeterTap.running.load());

    f.source.setEnabled (false, "USB Interface");
    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    // Switching off closes the device as well as stopping the tap.
    EXPECT_EQ (f.devices.current, nullptr);
}

TEST (AudioInputSource, MissingSavedDeviceFallsBackToTheSystemDefault)
{
    InputFixture f;
    // The fake driver does not list this name, so the source has to fall back.
    f.source.setEnabled (true, "Studio Mic");

    EXPECT_TRUE (f.slotEnabled());
    EXPECT_EQ (f.devices.current->getName(), "Built-in Microphone");
    // An empty name is how the tap records the system default; the name of the device really
    // opened comes from the driver.
    EXPECT_TRUE (f.source.inputMeterTap.deviceName.isEmpty());
    EXPECT_TRUE (f.log.contains ("Audio input: \"Studio Mic\" is not connected -- falling back to the system default"
                                 " for now (the saved choice is kept)."));
    // exchange reads the flag and clears it in one step, so a notice is taken once.
    EXPECT_TRUE (f.source.inputFallbackPending.exchange (false));
    EXPECT_EQ (f.source.inputFallbackNotice, "Studio Mic isn't connected. Using the system default");
    EXPECT_EQ (f.permissions.pending(), Permission::none);
}

TEST (AudioInputSource, DevicePluggedInLaterIsFoundAtTheNextSwitchOn)
{
    InputFixture f;
    f.source.setEnabled (true, "Studio Mic");
    // Clears the flag left by the first fallback, so that the last check of this test speaks for
    // the second switch-on alone.
    ASSERT_TRUE (f.source.inputFallbackPending.exchange (false));
    f.source.setEnabled (false, "Studio Mic");

    // The device appears after the first switch-on, so it is found only if the driver's list is
    // looked at again.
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
    // Errors are keyed by device name: opening this input fails with this text, while other
    // devices still open.
    f.devices.openErrors["Built-in Microphone"] = "Permission denied";

    f.source.setEnabled (true, "Built-in Microphone");

    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    EXPECT_EQ (f.log.lines(), juce::StringArray ("Audio input: could not open device \"Built-in Microphone\": "
                                                 "Permission denied [output device currently open: \"USB Interface\"]"));
    // The failed input is not the device the shell has open, so the failure is put down to
    // microphone access.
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
    // Both lines are expected in this order, the plain failure first and its explanation second.
    // No permission is requested, because the input's name equals that of the open output.
    EXPECT_EQ (f.log.lines(), juce::StringArray (openLine, kConflictLine));
    EXPECT_EQ (f.permissions.pending(), Permission::none);
}

TEST (AudioInputSource, FailedDefaultWithoutAShellNamesTheSystemDefault)
{
    InputFixture f;
    // The empty choice resolves to the fake driver's default input, so the error is set under that
    // device's real name although the log shows a placeholder.
    f.devices.openErrors["Built-in Microphone"] = "No access";

    f.source.setEnabled (true, {});

    EXPECT_EQ (f.log.lines(), juce::StringArray ("Audio input: could not open device \"<system default>\": No access"
                                                 " [output device currently open: \"\"]"));
    EXPECT_EQ (f.permissions.pending(), Permission::microphone);
}

TEST (AudioInputSource, WhenTheOutputFailedTooTheCardNamesBoth)
{
    struct Case
    {
        const char* what;
        juce::StringArray shellOutputs; // the shell's fake driver lists these
        // What becomes of the shell's output before the input is tried.
        enum
        {
            runs,
            failsToOpen,
            stops
        } output;
        Permission expected;
        juce::String reason;
    };
    // A running output leaves the microphone as the one thing to ask for. In the other rows the
    // reason joins the output's state and the input's error, with the driver type's name "Shell"
    // in front of the output's part.
    const Case cases[] {
        { "the output runs", { "Speakers" }, Case::runs, Permission::microphone, "Permission denied" },
        { "the driver lists no output", {}, Case::runs, Permission::audioOutputAndInput, "Shell lists no audio output; the input: Permission denied" },
        { "the output did not open", { "Speakers" }, Case::failsToOpen, Permission::audioOutputAndInput, "the Shell output \"Speakers\" did not open; the input: Permission denied" },
        { "the output stopped (a JACK server gone)", { "Speakers" }, Case::stops, Permission::audioOutputAndInput, "the Shell output \"Speakers\" stopped; the input: Permission denied" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeAudioDevices shellDevices;
        shellDevices.inputNames = {};
        shellDevices.outputNames = c.shellOutputs;
        if (c.output == Case::failsToOpen)
            shellDevices.openErrors["Speakers"] = "Device busy";
        juce::AudioDeviceManager shell;
        shell.addAudioDeviceType (shellDevices.makeType ("Shell"));
        // The result is not checked, because two of the rows are meant to end without an open
        // output.
        shell.initialise (0, 2, nullptr, true);
        // stop() without closing leaves the device as the manager's current one, so this case
        // differs from having no device at all.
        if (c.output == Case::stops)
            shell.getCurrentAudioDevice()->stop();
        // Declared after shell, so the hook is removed before the manager it points to is
        // destroyed at the end of each pass.
        const ScopedShell bridged (shell);

        InputFixture f;
        f.devices.openErrors["Built-in Microphone"] = "Permission denied";
        f.source.setEnabled (true, "Built-in Microphone");

        const auto taken = f.permissions.takeWithReason();
        EXPECT_EQ (taken.permission, c.expected);
        EXPECT_EQ (taken.reason, c.reason);
    }
}

TEST (AudioInputSource, OnAlsaWithoutACardTheCardSaysNeitherOutputNorInputIsListed)
{
    // In place before the managers are made, so that their ALSA scan reads this configuration.
    const FakeAlsaConfig config (FakeAlsaConfig::Default::none);
    DeviceManager shell;
    shell.getAvailableDeviceTypes(); // made and scanned
    shell.setCurrentAudioDeviceType ("ALSA", true);
    ASSERT_EQ (shell.getCurrentAudioDeviceType(), "ALSA");
    const ScopedShell bridged (shell);

    // InputFixture is not used here, since its fake driver would offer inputs and hide that ALSA
    // lists none.
    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    PermissionRequest permissions;
    AudioInputSource source (mixer, permissions, juce::AudioProcessor::wrapperType_Standalone);
    source.setEnabled (true, {});

    EXPECT_FALSE (source.inputMeterTap.running.load());
    EXPECT_EQ (source.inputMeterTap.deviceManager.getCurrentAudioDevice(), nullptr) << "no other driver's default input";
    const auto taken = permissions.takeWithReason();
    EXPECT_EQ (taken.permission, Permission::audioOutputAndInput);
    EXPECT_EQ (taken.reason, "ALSA lists no audio output; the input: ALSA lists no audio input");
}

TEST (AudioInputSource, OutsideTheStandaloneApplicationSwitchingOnDoesNothing)
{
    InputFixture f { juce::AudioProcessor::wrapperType_VST3 };
    f.source.setEnabled (true, "USB Interface");

    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.inputMeterTap.running.load());
    // No scan at all shows that the source gives up before it touches the driver.
    EXPECT_EQ (f.devices.scans, 0);
    EXPECT_TRUE (f.log.lines().isEmpty());
}

TEST (AudioInputSource, StartTakesTheSavedChoiceAsItIsThenAndStopKeepsTheSlotSwitch)
{
    InputFixture f;
    juce::String savedDevice ("Built-in Microphone");
    bool savedMono = true;
    // The source looks at these two variables at each start instead of keeping the values they
    // hold now, which is why the later assignments take effect.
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

    // Unlike stop(), this is the user's switch, so it turns the slot off too.
    f.source.switchWithSavedChoice (false);
    EXPECT_FALSE (f.slotEnabled());
}
