/*
 * Checks how changes in a MidiTrack's note table turn into note-on and note-off events, one update
 * at a time. Rig joins a track, a mask of locally held keys and a PartnerNotes; the tests edit the
 * track or the mask, call update() and compare the emitted events as text. PartnerNotes remembers
 * between updates what it has started, so the steps of a test depend on their order.
 */
#include "engine/midi/PartnerNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A partner track, a local keyboard mask and what one update emits, as "on60/100" and "off60". */
struct Rig
{
    MidiTrack track { "partner", "Partner" };
    PartnerNotes notes { track };
    NoteState::Mask held;

    Rig()
    {
        // The mask has no initializer of its own, so its words are zeroed here to start with no
        // key held.
        for (auto& word : held)
            word.store (0);
    }

    void hold (int note, bool down)
    {
        // A word covers 64 keys: note 64 is bit 0 of word 1, and note 127 is bit 63 of word 1.
        auto& word = held[(size_t) (note >> 6)];
        const auto bit = juce::uint64 { 1 } << (note & 63);
        word.store (down ? (word.load() | bit) : (word.load() & ~bit));
    }

    std::vector<std::string> update (bool hearing = true)
    {
        std::vector<std::string> out;
        // A note-off with a velocity other than 0 gets a trailing "?", so it fails the comparison
        // with a plain "off60".
        notes.update (hearing, held, [&] (juce::uint8 status, int note, int velocity)
                      { out.push_back (status == MidiBytes::kNoteOn ? "on" + std::to_string (note) + "/" + std::to_string (velocity)
                                                                    : "off" + std::to_string (note) + (velocity == 0 ? "" : "?")); });
        return out;
    }
};

using Events = std::vector<std::string>;
} // namespace

TEST (PartnerNotes, StartsAndEndsTheNotesThePartnerChangesOnce)
{
    Rig rig;
    EXPECT_EQ (rig.update(), Events {});
    EXPECT_FALSE (rig.notes.isActive());

    rig.track.setNote (60, 100, true);
    rig.track.setNote (127, 90, true);
    EXPECT_EQ (rig.update(), (Events { "on60/100", "on127/90" }));
    EXPECT_TRUE (rig.notes.isActive());
    EXPECT_EQ (rig.update(), Events {}) << "a sounding note is not struck again";

    rig.track.setNote (60, 0, false);
    EXPECT_EQ (rig.update(), (Events { "off60" }));
    rig.track.setNote (127, 0, false);
    EXPECT_EQ (rig.update(), (Events { "off127" }));
    EXPECT_FALSE (rig.notes.isActive());
}

TEST (PartnerNotes, ANoteLetGoWhileTheKeyIsHeldHereEndsOnlyAfterTheLocalRelease)
{
    Rig rig;
    rig.track.setNote (64, 80, true);
    ASSERT_EQ (rig.update(), (Events { "on64/80" }));

    rig.hold (64, true);
    rig.track.setNote (64, 0, false);
    EXPECT_EQ (rig.update(), Events {}) << "the note-off would cut the local note";
    EXPECT_TRUE (rig.notes.isPendingOff (64));
    EXPECT_TRUE (rig.notes.isActive()) << "the callback must keep updating for the pending note-off";
    EXPECT_EQ (rig.update(), Events {});

    rig.hold (64, false);
    EXPECT_EQ (rig.update(), (Events { "off64" }));
    EXPECT_FALSE (rig.notes.isPendingOff (64));
    EXPECT_FALSE (rig.notes.isActive());
}

TEST (PartnerNotes, NotHearingThePartnerEndsItsNotesAndResetForgetsThemSilently)
{
    Rig rig;
    rig.track.setNote (0, 127, true);
    rig.track.velocity[70].store (255); // above MIDI's range: struck at 127
    ASSERT_EQ (rig.update(), (Events { "on0/127", "on70/127" }));

    // The track still holds both notes here; not hearing them is what ends them, and why they can
    // start again below.
    EXPECT_EQ (rig.update (false), (Events { "off0", "off70" }));
    EXPECT_EQ (rig.update (false), Events {});
    EXPECT_EQ (rig.update (true), (Events { "on0/127", "on70/127" })) << "heard again, the held notes sound again";

    rig.notes.reset();
    EXPECT_FALSE (rig.notes.isActive());
    EXPECT_EQ (rig.update (false), Events {}) << "after a reset nothing is left to end";
}
