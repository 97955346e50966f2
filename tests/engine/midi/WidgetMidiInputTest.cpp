/*
 * Checks a single WidgetMidiInput: how raw MIDI bytes from its device become velocities, bend, mod
 * and a generation count, and how it finds, loses and regains that device. Messages go from the
 * fake ports through the hub to the input, whose fields the tests read directly. A source is given
 * as identifier and name, and device changes take effect when hub.rescan() is called. An
 * identifier starting with "track:" binds a shared MidiTrack instead of opening a port.
 */
#include "engine/midi/WidgetMidiInput.h"

#include "engine/midi/MidiTracks.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

namespace
{
// Takes the bytes as they are, so a test controls the exact status and channel, such as 0x8f for a
// note-off on channel 16.
juce::MidiMessage raw (juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
{
    const juce::uint8 bytes[] { status, data1, data2 };
    return juce::MidiMessage (bytes, 3);
}

class WidgetMidiInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ports.inputs = FakeMidiPorts::list ({ { "Keystation", "usb-1" }, { "Pads", "usb-2" } });
    }

    void want (const juce::String& identifier, const juce::String& name) { input.setSource (identifier, name); }

    int litKeys() const
    {
        int count = 0;

        for (const auto& v : input.velocity)
            count += v.load() > 0 ? 1 : 0;

        return count;
    }

    FakeMidiPorts ports;
    WidgetMidiHub hub { ports };
    WidgetMidiInput input { hub };
};
} // namespace

TEST_F (WidgetMidiInputTest, NotesAndWheelsFromTheDevice)
{
    want ("usb-1", "Keystation");
    ASSERT_TRUE (input.open);

    struct Step
    {
        juce::MidiMessage message;
        int note; // the note whose velocity is checked, or -1
        int velocity;
        // The values expected after the step, with bend counted from the centre: data bytes 127,
        // 127 make 127 + 127 * 128 = 16383, less 8192 is 8191.
        int bend, mod;
        // True for the note messages; wheels and controllers in the table leave the generation as
        // it was.
        bool generationGrows;
    };

    // The steps run in order on one input and build on each other: the bend of 8191 persists
    // through the mod step until controller 121 resets both.
    const Step steps[] {
        { raw (0x90, 60, 100), 60, 100, 0, 0, true },
        { raw (0x93, 60, 40), 60, 40, 0, 0, true }, // another channel shares the entry
        { raw (0x90, 60, 0), 60, 0, 0, 0, true },   // velocity 0 is a note-off
        { raw (0x90, 62, 90), 62, 90, 0, 0, true },
        { raw (0x8f, 62, 64), 62, 0, 0, 0, true },
        { raw (0xe0, 0, 64), -1, 0, 0, 0, false }, // centre
        { raw (0xe0, 0, 0), -1, 0, -8192, 0, false },
        { raw (0xe0, 127, 127), -1, 0, 8191, 0, false },
        { raw (0xb0, 1, 77), -1, 0, 8191, 77, false },
        { raw (0xb0, 121, 0), -1, 0, 0, 0, false }, // reset all controllers
        { raw (0xb0, 7, 100), -1, 0, 0, 0, false }, // ignored
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.message.getDescription());
        const auto before = input.generation.load();
        ASSERT_EQ (ports.send ("usb-1", step.message), 1);

        if (step.note >= 0)
        {
            EXPECT_EQ (input.velocity[(size_t) step.note].load(), step.velocity);
        }

        EXPECT_EQ (input.bend.load(), step.bend);
        EXPECT_EQ (input.mod.load(), step.mod);
        EXPECT_EQ (input.generation.load() != before, step.generationGrows);
    }
}

TEST_F (WidgetMidiInputTest, AllNotesOffAndAllSoundOffClearEveryNote)
{
    want ("usb-1", "Keystation");

    const juce::uint8 controllers[] { 123, 120 };
    for (const auto controller : controllers)
    {
        ports.send ("usb-1", raw (0x90, 60, 100));
        ports.send ("usb-1", raw (0x91, 64, 100));
        ASSERT_EQ (litKeys(), 2);

        const auto before = input.generation.load();
        // Sent on channel 1, yet it must also clear note 64, which was started on channel 2,
        // because the table does not separate channels.
        ports.send ("usb-1", raw (0xb0, controller, 0));
        EXPECT_EQ (litKeys(), 0) << (int) controller;
        EXPECT_GT (input.generation.load(), before);
    }
}

TEST_F (WidgetMidiInputTest, OpensByIdentifierThenByName)
{
    want ("usb-2", "Pads");
    EXPECT_EQ (input.openId, "usb-2");
    EXPECT_EQ (ports.openInputCount ("usb-2"), 1);

    // A new source replaces the old one: the Pads connection must be gone once the Keystation is
    // open.
    want ("usb-9", "Keystation"); // the identifier is gone, the name is offered
    EXPECT_EQ (input.openId, "usb-1");
    EXPECT_EQ (ports.openInputCount ("usb-2"), 0) << "closing stops the previous device";

    want ("usb-9", "Nothing");
    EXPECT_FALSE (input.open);
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);

    // The device is listed and matches by identifier, so the refusal is the sole reason for the
    // input to stay closed.
    ports.refuseToOpen = true;
    want ("usb-1", "Keystation");
    EXPECT_FALSE (input.open) << "a device that refuses leaves the input closed";
}

TEST_F (WidgetMidiInputTest, UnpluggingClearsTheKeysAndReplugReopens)
{
    want ("usb-1", "Keystation");
    ports.send ("usb-1", raw (0x90, 60, 100));
    ports.send ("usb-1", raw (0xe0, 0, 0));
    // Taken after the note and the bend, so the growth checked below comes from clearing on
    // unplugging and not from the messages.
    const auto before = input.generation.load();

    ports.inputs.remove (0);
    hub.rescan();
    EXPECT_FALSE (input.open);
    EXPECT_EQ (litKeys(), 0);
    EXPECT_EQ (input.bend.load(), 0);
    EXPECT_GT (input.generation.load(), before);
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);

    hub.rescan();
    EXPECT_FALSE (input.open) << "still absent";

    ports.inputs.add ({ "Keystation", "usb-1" });
    hub.rescan();
    EXPECT_TRUE (input.open);
    EXPECT_EQ (ports.send ("usb-1", raw (0x90, 61, 100)), 1);
    EXPECT_EQ (input.velocity[61].load(), 100);
}

TEST_F (WidgetMidiInputTest, DeviceReturningUnderANewIdentifierReopensByName)
{
    want ("usb-1", "Keystation");
    ports.inputs = FakeMidiPorts::list ({ { "Pads", "usb-2" } });
    hub.rescan();
    ASSERT_FALSE (input.open);

    ports.inputs.add ({ "Keystation", "usb-7" });
    hub.rescan();
    EXPECT_TRUE (input.open);
    EXPECT_EQ (input.openId, "usb-7");
}

TEST_F (WidgetMidiInputTest, RenamedDeviceWithTheSameIdentifierStaysOpen)
{
    want ("usb-1", "Keystation");
    // The identifier still matches, so the changed name must neither close the connection nor open
    // a second one.
    ports.inputs = FakeMidiPorts::list ({ { "Keystation MkII", "usb-1" } });
    hub.rescan();
    EXPECT_TRUE (input.open);
    EXPECT_EQ (ports.openInputCount ("usb-1"), 1);
}

TEST_F (WidgetMidiInputTest, RescanLeavesTheMainInputAndTracksAlone)
{
    // Both sources carry the name of a listed device, so this fails if the search by name is also
    // applied to an empty or "track:" identifier.
    for (const auto* id : { "", "track:student" })
    {
        SCOPED_TRACE (id);
        want (id, "Keystation");
        hub.rescan();
        EXPECT_FALSE (input.open);
        EXPECT_EQ (ports.openInputCount ("usb-1"), 0);
    }
}

TEST_F (WidgetMidiInputTest, BindsThePartnersTrackAndClosingUnbindsIt)
{
    want ("usb-1", "Keystation");
    want ("track:student", {});
    // The input points at the shared track itself, so the notes set below through this pointer are
    // changes to that track and not to a copy.
    ASSERT_EQ (input.track, MidiTracks::all().front());
    EXPECT_FALSE (input.open) << "the device was closed";

    auto& track = *input.track;
    const auto seen = track.generation.load();
    track.setNote (60, 100, true);
    // The last argument fills the held table apart from the velocity: note 64 keeps velocity 80
    // while its held entry is 0.
    track.setNote (64, 80, false); // sounding under the pedal only

    EXPECT_NE (track.generation.load(), seen);
    EXPECT_EQ (track.velocity[60].load(), 100);
    EXPECT_EQ (track.held[60].load(), 1);
    EXPECT_EQ (track.velocity[64].load(), 80);
    EXPECT_EQ (track.held[64].load(), 0);

    input.close();
    EXPECT_EQ (input.track, nullptr);
    // The track belongs to MidiTracks and not to this fixture, so its notes are cleared here
    // rather than left for another user of it.
    track.clearNotes();

    want ("track:nobody", {});
    EXPECT_EQ (input.track, nullptr) << "an id that names no track binds nothing";
}

TEST (WidgetMidiInput, DestructionStopsTheDeviceBeforeDestroyingIt)
{
    FakeMidiPorts ports;
    ports.inputs = FakeMidiPorts::list ({ { "Keystation", "usb-1" } });

    WidgetMidiHub hub (ports);
    {
        // The inner scope destroys the input while the hub and the ports are still alive, and the
        // port's record remains to be examined afterwards.
        WidgetMidiInput input (hub);
        input.setSource ("usb-1", {});
        ASSERT_EQ (ports.openInputCount ("usb-1"), 1);
    }

    ASSERT_EQ (ports.inputRecords.size(), 1u);
    EXPECT_FALSE (ports.inputRecords[0]->started);
    EXPECT_TRUE (ports.inputRecords[0]->destroyed);
}

TEST_F (WidgetMidiInputTest, RandomDeviceBytesKeepValuesInRange)
{
    want ("usb-1", "Keystation");
    // The fixed seed makes each run send the same bytes, so a failure can be repeated.
    juce::Random random (7);

    for (int i = 0; i < 8000; ++i)
    {
        juce::uint8 bytes[3];

        for (auto& b : bytes)
            b = (juce::uint8) random.nextInt (256);

        // Sets the top bit so that the first byte is a status byte from 128 to 255; the data bytes
        // stay random and may exceed 127.
        bytes[0] |= 0x80;
        // The length varies from 1 to 3 whatever the status needs, so messages cut short are sent
        // too.
        ports.send ("usb-1", juce::MidiMessage (bytes, 1 + random.nextInt (3)));

        // Adding 8192 moves the allowed bend of -8192 to 8191 onto 0 to 16383, which a single
        // check can cover.
        ASSERT_TRUE (juce::isPositiveAndBelow (input.bend.load() + 8192, 16384));
        ASSERT_TRUE (juce::isPositiveAndBelow (input.mod.load(), 128));
    }

    for (const auto& v : input.velocity)
        ASSERT_LE (v.load(), 127);
}
