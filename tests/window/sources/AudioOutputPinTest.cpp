/*
 * Runs the output pin against a real juce::AudioDeviceManager whose drivers are fakes. A test sets
 * what is plugged in or refuses to open, installs the drivers, writes the pin into the settings
 * and calls reconcile(), which returns whether the pass changed something. Results are read from
 * the open device, the log lines, the save counter and the stored revision. Repeated passes matter
 * as much as the first: they have to come to rest, and failed attempts have to run out.
 */
#include "window/sources/AudioOutputPin.h"
#include "FakeOutputDrivers.h"

#include <gtest/gtest.h>

namespace
{
class AudioOutputPinTest : public ::testing::Test
{
protected:
    // Both drivers list "Interface", so that name alone does not tell which driver a pin belongs
    // to; "Built-in" and "system" each exist under one driver.
    AudioOutputPinTest()
    {
        drivers.plugged["ALSA"] = { "Built-in", "Interface" };
        drivers.plugged["JACK"] = { "system", "Interface" };
        pin.log = [this] (const juce::String& line)
        { lines.add (line); };
        pin.savePrefs = [this]
        { ++saves; };
    }

    // Kept out of the constructor so that a test can change the device lists or the open errors
    // before the drivers go in.
    void install() { drivers.install (manager, { "ALSA", "JACK" }); }

    // An empty string stands for no open device.
    juce::String openOutput() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    int countContaining (const juce::String& part) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (part) ? 1 : 0;
        return n;
    }

    /** Passes until one reports no change (at most ten). */
    void settle()
    {
        // The work happens in the condition. The limit of ten ends the loop even if each pass
        // keeps reporting a change.
        for (int i = 0; i < 10 && pin.reconcile (&manager); ++i)
        {
        }
    }

    // Declared before the manager so that it is destroyed after it, since the manager holds
    // devices these drivers made.
    FakeOutputDrivers drivers;
    juce::AudioDeviceManager manager;
    AudioDeviceSettings settings;
    StoredRevision revision;
    // Works on the settings and revision above, not on copies, so a test can edit the settings
    // directly and the next pass sees it.
    AudioOutputPin pin { { settings, revision } };
    juce::StringArray lines;
    int saves = 0;
};
} // namespace

TEST_F (AudioOutputPinTest, UnplugAndReplugMoveToTheDefaultAndBack)
{
    install();
    settings.audioOutputDevicePin = "Interface";
    settings.audioOutputDeviceType = "ALSA";

    // Installing has already opened "Built-in", the first ALSA entry, so one pass is enough to
    // move to the pin.
    EXPECT_TRUE (pin.reconcile (&manager));
    EXPECT_EQ (openOutput(), "Interface");
    EXPECT_EQ (lines[lines.size() - 1], "Audio output: Built-in -> Interface (pinned, di=-1, 2 outputs)");
    EXPECT_FALSE (pin.reconcile (&manager)) << "a steady pass changes nothing";

    drivers.plugged["ALSA"] = { "Built-in" };
    // Editing the plugged list alone tells the manager nothing; this passes the change on.
    FakeOutputDrivers::listChanged (manager);
    settle();
    EXPECT_EQ (openOutput(), "Built-in");
    EXPECT_EQ (settings.audioOutputDevicePin, "Interface") << "the pin stays while its device is away";
    EXPECT_FALSE (pin.reconcile (&manager));

    drivers.plugged["ALSA"] = { "Built-in", "Interface" };
    FakeOutputDrivers::listChanged (manager);
    // Counted after the list change, so the one extra line belongs to the pass below.
    const auto before = lines.size();
    EXPECT_TRUE (pin.reconcile (&manager));
    EXPECT_EQ (openOutput(), "Interface");
    EXPECT_EQ (lines.size(), before + 1);
    EXPECT_EQ (lines[lines.size() - 1], "Audio output: Built-in -> Interface (pinned, di=-1, 2 outputs)");
}

TEST_F (AudioOutputPinTest, WithoutAPinTheDriversDefaultIsFollowed)
{
    install();
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Interface"; // as the shell's saved setup had it
    // Opens "Interface" through the manager and leaves the pin empty, so the pass has to return to
    // the driver's default.
    manager.setAudioDeviceSetup (setup, true);
    ASSERT_EQ (openOutput(), "Interface");

    EXPECT_TRUE (pin.reconcile (&manager));
    EXPECT_EQ (openOutput(), "Built-in");
    EXPECT_EQ (lines[lines.size() - 1], "Audio output: Interface -> Built-in (system default, di=0, 2 outputs)");
}

TEST_F (AudioOutputPinTest, ASteadyPassNeverRescans)
{
    install();
    settings.audioOutputDevicePin = "Built-in";
    settings.audioOutputDeviceType = "ALSA";
    settle();
    ASSERT_EQ (openOutput(), "Built-in");

    // Drops the scans made while installing and settling; only the five steady passes are
    // measured.
    drivers.scans.clear();
    const auto before = revision.current();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (pin.reconcile (&manager));
    EXPECT_TRUE (drivers.scans.empty());
    EXPECT_EQ (revision.current(), before) << "a steady pass stores nothing";
}

TEST_F (AudioOutputPinTest, AnOutputThatWillNotOpenIsTriedFiveTimes)
{
    // Set before install(), so the manager starts with no open device and each attempt has to
    // fail.
    drivers.openErrors["Built-in"] = "busy";
    drivers.openErrors["Interface"] = "busy";
    install();
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    settings.audioOutputDevicePin = "Interface";
    settings.audioOutputDeviceType = "ALSA";

    int changes = 0;
    // Nine passes go beyond the limit. A failed attempt still counts as a change, so with five
    // attempts the first five passes return true and the other four false.
    for (int i = 0; i < 9; ++i)
        changes += pin.reconcile (&manager) ? 1 : 0;

    EXPECT_EQ (changes, AudioOutputPin::kMaxOpenAttempts);
    EXPECT_EQ (countContaining ("Audio output: FAILED to open \"Interface\": busy"), AudioOutputPin::kMaxOpenAttempts);

    // A choice starts the count again.
    drivers.openErrors.clear();
    // Opens the device within the call, although the attempts were used up before.
    pin.chooseOutput (&manager, "Interface");
    EXPECT_EQ (openOutput(), "Interface");
}

TEST_F (AudioOutputPinTest, TheDriverSwitchesAtMostThreeTimesTowardsThePin)
{
    // Nothing opens, so the device manager switches drivers without waiting for a device to close.
    drivers.openErrors = { { "Built-in", "busy" }, { "Interface", "busy" }, { "system", "busy" } };
    install();
    settings.audioOutputDevicePin = "Interface";
    settings.audioOutputDeviceType = "JACK";

    // Each round meets ALSA again. Of the six passes only the first kMaxDriverSwitches may log a
    // switch; the rest leave the driver alone, so the two sides do not fight for ever.
    for (int i = 0; i < 6; ++i)
    {
        pin.reconcile (&manager);
        // Something else (the shell's own dialog) keeps putting the other driver back.
        manager.setCurrentAudioDeviceType ("ALSA", true);
    }
    EXPECT_EQ (countContaining ("Audio output: driver ALSA -> JACK (pinned)"), AudioOutputPin::kMaxDriverSwitches);

    // An explicit choice switches even after the limit was reached, and sets the count back to 0.
    pin.chooseDriver (&manager, "JACK");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (pin.driverSwitchAttempts, 0);
}

TEST_F (AudioOutputPinTest, AMissingPinnedDriverMakesNoSwitch)
{
    install();
    settings.audioOutputDevicePin = "Interface";
    // No installed driver has this name, so there is nothing to switch to and no attempt is
    // counted.
    settings.audioOutputDeviceType = "CoreAudio";
    settle();
    EXPECT_EQ (pin.driverSwitchAttempts, 0);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (openOutput(), "Interface") << "the current driver lists the pin, so it is still preferred";
}

TEST_F (AudioOutputPinTest, ANameOnlyPinGetsItsDriver)
{
    // "Headphones" exists under JACK only, so a pin saved without a driver can be traced to one.
    drivers.plugged["JACK"] = { "system", "Headphones" };
    install();
    settings.audioOutputDevicePin = "Headphones";

    // This single pass both records the driver and switches to it; the settling below gets the
    // device open.
    EXPECT_TRUE (pin.reconcile (&manager));
    EXPECT_EQ (settings.audioOutputDeviceType, "JACK");
    EXPECT_TRUE (lines.contains ("Audio output: pin 'Headphones' belongs to driver JACK (recorded; it was saved by name only)"));
    EXPECT_TRUE (lines.contains ("Audio output: driver ALSA -> JACK (pinned)"));
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    settle();
    EXPECT_EQ (openOutput(), "Headphones");
    EXPECT_EQ (countContaining ("belongs to driver"), 1);
}

TEST_F (AudioOutputPinTest, AnOldPreferencesFileAdoptsTheOpenOutputOnce)
{
    install();
    // With this flag set, the first pass takes the open output and its driver as the pin and
    // clears the flag, so later passes have nothing to adopt.
    settings.audioOutputPinUnset = true;
    pin.reconcile (&manager);
    // Read after the first pass: two more must leave the revision where it is.
    const auto adopted = revision.current();
    EXPECT_GT (adopted, 0u) << "the adopted pin is stored";
    for (int i = 0; i < 2; ++i)
        pin.reconcile (&manager);
    EXPECT_EQ (revision.current(), adopted);

    EXPECT_EQ (countContaining ("Audio output: adopted 'Built-in' as the pin"), 1);
    EXPECT_EQ (settings.audioOutputDevicePin, "Built-in");
    EXPECT_EQ (settings.audioOutputDeviceType, "ALSA");
    EXPECT_FALSE (settings.audioOutputPinUnset);
    EXPECT_GE (saves, 1);
}

TEST_F (AudioOutputPinTest, ChoicesStoreThePinAndDriver)
{
    install();
    auto seen = revision.current();
    pin.chooseOutput (&manager, "Interface");
    EXPECT_GT (revision.current(), seen);
    seen = revision.current();
    EXPECT_EQ (settings.audioOutputDevicePin, "Interface");
    EXPECT_EQ (settings.audioOutputDeviceType, "ALSA");
    EXPECT_EQ (openOutput(), "Interface");

    // An empty name removes the pin, and the default opens in the same call.
    pin.chooseOutput (&manager, "");
    EXPECT_EQ (openOutput(), "Built-in") << "the system default";

    // Pins a device JACK does not list. "Interface" is in both lists and would survive the driver
    // change below.
    pin.chooseOutput (&manager, "Built-in");
    seen = revision.current();
    pin.chooseDriver (&manager, "JACK");
    EXPECT_GT (revision.current(), seen);
    EXPECT_TRUE (settings.audioOutputDevicePin.isEmpty()) << "a driver that does not list the pin clears it";
    EXPECT_EQ (openOutput(), "system");

    AudioDeviceSettings hosted;
    StoredRevision hostedRevision;
    // This pin has no log or save callback and gets no device manager: the choice still reaches
    // the settings, while reconcile() has nothing to do.
    AudioOutputPin outside ({ hosted, hostedRevision });
    outside.chooseOutput (nullptr, "Interface");
    EXPECT_EQ (hosted.audioOutputDevicePin, "Interface");
    EXPECT_GT (hostedRevision.current(), 0u) << "stored outside the shell too";
    EXPECT_FALSE (outside.reconcile (nullptr));
}

TEST_F (AudioOutputPinTest, ADriverSwitchTowardsThePinRestoresItsRateAndBuffer)
{
    install();
    settle();
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    // The rate must differ beforehand, or the 96000 checked at the end could simply be the
    // device's own default.
    ASSERT_NE (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);

    // The user's output runs on JACK at 96 kHz with 128 frames; the application started on ALSA.
    settings.audioOutputDevicePin = "Interface";
    settings.audioOutputDeviceType = "JACK";
    settings.audioOutputRate = 96000.0;
    settings.audioOutputBuffer = 128;
    // Several steps are needed here: the driver switches, then the pinned output opens with the
    // stored rate and buffer.
    settle();

    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_EQ (openOutput(), "Interface");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (settings.audioOutputRate, 96000.0) << "the steady passes keep what the user chose";
    EXPECT_EQ (settings.audioOutputBuffer, 128);
}
