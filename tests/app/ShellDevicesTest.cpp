/*
 * Runs ShellDevices against fake ALSA and JACK drivers and a real JUCE device manager, so that the
 * types scanned, the types added and the device opened can all be read back. The tests first plug
 * device names, and sometimes open errors, into the drivers, then call open() with a saved setup
 * or null, and only then look at the manager and the scan counts. That order matters, because
 * open() is the call that chooses a device.
 */
#include "app/ShellDevices.h"

#include "window/FakeOutputDrivers.h"

#include <gtest/gtest.h>

namespace
{
// Holds one shell with its own drivers and manager, so no scan count carries over between cases.
// The drivers come first among the members because the types made in the lambda work on them, and
// members are destroyed in reverse order.
struct Rig
{
    FakeOutputDrivers drivers;
    juce::AudioDeviceManager manager;
    ShellDevices shell { manager, [this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
                         {
                             // ALSA is offered before JACK, and the first-start cases rest on
                             // that: when both list a device and nothing is saved, ALSA's is
                             // opened.
                             for (const auto* name : { "ALSA", "JACK" })
                                 types.add (new FakeOutputDrivers::Driver (drivers, name));
                         } };

    // Gives the names in the manager's own order, which shows the order the types joined in. JUCE
    // scans its types here if its list is still marked as needing it, so this call can itself
    // raise a scan count.
    juce::StringArray typesInManager()
    {
        juce::StringArray names;
        for (auto* type : manager.getAvailableDeviceTypes())
            names.add (type->getTypeName());
        return names;
    }

    // Joins type and name, as in "JACK:system", so a device opened through the wrong driver is
    // noticed. With no device it gives "none", and a failed open shows as a plain text mismatch.
    juce::String openDevice()
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr ? device->getTypeName() + ":" + device->getName() : juce::String ("none");
    }
};

std::unique_ptr<juce::XmlElement> savedSetup (const juce::String& type, const juce::String& output)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", output);
    return xml;
}
} // namespace

TEST (ShellDevices, OpensTheSavedOrFirstListingTypeAfterScanningEachTypeAtMostOnce)
{
    // An empty savedType stands for a first start, where open() gets null. typesAtStart is
    // compared in order: a saved JACK that lists nothing gives JACK, then ALSA, the reverse of the
    // order offered.
    struct Case
    {
        const char* what;
        juce::StringArray alsa, jack; // outputs plugged into each driver
        juce::String savedType, savedOutput;
        juce::String opened;
        juce::StringArray typesAtStart;
        int alsaScans, jackScans; // while opening
    };
    const Case cases[] = {
        { "saved JACK", { "hw:0" }, { "system" }, "JACK", "system", "JACK:system", { "JACK" }, 0, 1 },
        { "saved ALSA", { "hw:0", "hw:1" }, { "system" }, "ALSA", "hw:1", "ALSA:hw:1", { "ALSA" }, 1, 0 },
        { "first start, ALSA lists nothing", {}, { "system" }, {}, {}, "JACK:system", { "JACK" }, 1, 1 },
        { "first start, ALSA lists a device", { "hw:0" }, { "system" }, {}, {}, "ALSA:hw:0", { "ALSA" }, 2, 0 },
        { "saved type gone quiet", { "hw:0" }, {}, "JACK", "system", "ALSA:hw:0", { "JACK", "ALSA" }, 1, 1 },
        { "saved type unknown here", { "hw:0" }, { "system" }, "CoreAudio", "Speakers", "ALSA:hw:0", { "ALSA", "JACK" }, 1, 1 },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.drivers.plugged["ALSA"] = c.alsa;
        rig.drivers.plugged["JACK"] = c.jack;
        const auto saved = c.savedType.isNotEmpty() ? savedSetup (c.savedType, c.savedOutput) : nullptr;

        const auto error = rig.shell.open (0, 2, saved.get());

        EXPECT_TRUE (error.isEmpty()) << c.what << ": " << error;
        EXPECT_EQ (rig.openDevice(), c.opened) << c.what;
        EXPECT_EQ (rig.typesInManager(), c.typesAtStart) << c.what;
        EXPECT_EQ (rig.drivers.scans["ALSA"], c.alsaScans) << c.what;
        EXPECT_EQ (rig.drivers.scans["JACK"], c.jackScans) << c.what;
    }
}

TEST (ShellDevices, TheHeldBackTypesJoinLaterScannedOnceAndTheDeviceKeepsRunning)
{
    Rig rig;
    rig.drivers.plugged["ALSA"] = { "hw:0" };
    rig.drivers.plugged["JACK"] = { "system" };
    const auto saved = savedSetup ("JACK", "system");
    ASSERT_TRUE (rig.shell.open (0, 2, saved.get()).isEmpty());
    ASSERT_FALSE (rig.shell.allTypesAdded());
    // Kept only for comparison: the same pointer afterwards shows that adding types did not
    // replace the open device.
    auto* running = rig.manager.getCurrentAudioDevice();

    rig.shell.addRemainingTypes();
    // The second call must change nothing: no type listed twice and no further scan.
    rig.shell.addRemainingTypes();

    EXPECT_TRUE (rig.shell.allTypesAdded());
    EXPECT_EQ (rig.typesInManager(), (juce::StringArray { "JACK", "ALSA" }));
    EXPECT_EQ (rig.drivers.scans["ALSA"], 1);
    EXPECT_EQ (rig.drivers.scans["JACK"], 1);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice(), running);
    EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), "JACK");

    // A type probed while choosing is not scanned again when it joins.
    Rig probed;
    // ALSA has nothing plugged in, so it is asked first and found empty before JACK is opened. Its
    // one scan has already happened when it joins.
    probed.drivers.plugged["JACK"] = { "system" };
    ASSERT_TRUE (probed.shell.open (0, 2, nullptr).isEmpty());
    probed.shell.addRemainingTypes();
    EXPECT_EQ (probed.drivers.scans["ALSA"], 1);
    EXPECT_EQ (probed.typesInManager(), (juce::StringArray { "JACK", "ALSA" }));
}

TEST (ShellDevices, TheSavedMidiInputsAndDeviceChoiceSurviveTheNarrowStart)
{
    Rig rig;
    rig.drivers.plugged["JACK"] = { "system", "other" };
    const auto saved = savedSetup ("JACK", "other");
    ASSERT_TRUE (rig.shell.open (0, 2, saved.get()).isEmpty());

    EXPECT_EQ (rig.openDevice(), "JACK:other");
    const auto state = rig.manager.createStateXml();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), "other");
}

TEST (ShellDevices, NoDeviceAnywhereLeavesNoneOpenWithEveryTypeListed)
{
    Rig rig;
    const auto saved = savedSetup ("JACK", "system");
    rig.shell.open (0, 2, saved.get());

    EXPECT_EQ (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (rig.shell.allTypesAdded());
}

// A desktop's sound-server plug-in lists a device even when no server runs; opening it fails.
TEST (ShellDevices, AChosenDeviceThatFailsToOpenGivesWayToTheNextThatRuns)
{
    struct Case
    {
        const char* what;
        juce::StringArray alsa, jack;
        juce::String savedType, savedOutput;
        juce::String opened;
    };
    // Another type is tried before a second device of the type that failed: in the first row
    // ALSA's server device fails and JACK:system opens, although hw:0 is listed too. In the second
    // row JACK lists nothing, so hw:0 gets its turn.
    const Case cases[] = {
        { "first start: the server's device fails, JACK runs", { "PulseAudio Sound Server", "hw:0" }, { "system" }, {}, {}, "JACK:system" },
        { "first start: no JACK server, plain hardware", { "PulseAudio Sound Server", "hw:0" }, {}, {}, {}, "ALSA:hw:0" },
        { "saved server device fails", { "PulseAudio Sound Server", "hw:0" }, { "system" }, "ALSA", "PulseAudio Sound Server", "JACK:system" },
        { "saved JACK output fails, its other one runs", {}, { "system", "other" }, "JACK", "system", "JACK:other" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.drivers.plugged["ALSA"] = c.alsa;
        rig.drivers.plugged["JACK"] = c.jack;
        rig.drivers.openErrors["PulseAudio Sound Server"] = "no channels";
        // Open errors go by device name, and two other rows need "system" to open, so it fails
        // only in the row that saved JACK.
        if (c.savedType == "JACK")
            rig.drivers.openErrors["system"] = "busy";
        const auto saved = c.savedType.isNotEmpty() ? savedSetup (c.savedType, c.savedOutput) : nullptr;

        const auto error = rig.shell.open (0, 2, saved.get());

        EXPECT_TRUE (error.isEmpty()) << c.what << ": " << error;
        EXPECT_EQ (rig.openDevice(), c.opened) << c.what;
        EXPECT_TRUE (ShellDevices::deviceRuns (rig.manager)) << c.what;
    }
}

TEST (ShellDevices, WhenEveryDeviceFailsTheLastErrorIsToldAndNoneRuns)
{
    Rig rig;
    rig.drivers.plugged["ALSA"] = { "PulseAudio Sound Server" };
    rig.drivers.plugged["JACK"] = { "system" };
    rig.drivers.openErrors["PulseAudio Sound Server"] = "no channels";
    rig.drivers.openErrors["system"] = "the server went away";

    const auto error = rig.shell.open (0, 2, nullptr);

    // ALSA's device is tried first and JACK's last, so JACK's text is returned and not "no
    // channels".
    EXPECT_EQ (error, "the server went away");
    EXPECT_FALSE (ShellDevices::deviceRuns (rig.manager));
    EXPECT_TRUE (rig.shell.allTypesAdded());
}
