/*
 * Checks the process-wide track registry and how a track counts its note changes. The fixture
 * works on the registry's own first track rather than a copy, so what one test changes the next
 * would see. TearDown therefore clears notes, style and the active flag after each test. The
 * generation counter is not put back, so tests compare it with a value read at their start.
 */
#include "engine/midi/MidiTracks.h"

#include <gtest/gtest.h>

namespace
{
/** The registry is process-wide: leave the partner's track as it was found. */
class MidiTrackTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        student.clearNotes();
        student.setStyle ({});
        student.active = false;
    }

    MidiTrack& student = *MidiTracks::all().front();
};
} // namespace

TEST_F (MidiTrackTest, RegistryHoldsTheLessonPartnersTrack)
{
    const auto& tracks = MidiTracks::all();
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0]->id, "track:student");
    EXPECT_EQ (tracks[0]->name, "Lesson partner");
    EXPECT_FALSE (tracks[0]->active.load());
    EXPECT_TRUE (tracks[0]->getStyle().isEmpty());

    // This holds in any test order only because TearDown silences the track.
    for (int note = 0; note < 128; ++note)
        ASSERT_EQ (tracks[0]->velocity[(size_t) note].load(), 0);

    EXPECT_EQ (MidiTracks::find ("track:student"), tracks[0]);
    EXPECT_EQ (MidiTracks::find ("track:Student"), nullptr) << "ids match exactly";
    EXPECT_EQ (MidiTracks::find ("student"), nullptr);
}

TEST_F (MidiTrackTest, GenerationGrowsOnlyWhenANoteChanges)
{
    const auto start = student.generation.load();

    student.setNote (60, 90, true);
    EXPECT_EQ (student.generation.load(), start + 1);
    student.setNote (60, 90, true);
    EXPECT_EQ (student.generation.load(), start + 1) << "the same state again is no change";

    student.setNote (60, 90, false); // released under the pedal: sounds, not held
    EXPECT_EQ (student.generation.load(), start + 2);
    EXPECT_EQ (student.velocity[60].load(), 90);
    EXPECT_EQ (student.held[60].load(), 0);

    student.setNote (128, 90, true);
    student.setNote (-1, 90, true);
    EXPECT_EQ (student.generation.load(), start + 2) << "notes outside 0..127 are ignored";

    student.clearNotes();
    EXPECT_EQ (student.generation.load(), start + 3);
    EXPECT_EQ (student.velocity[60].load(), 0);
    // Clearing a track that is already silent changes no note, so the generation stays at start +
    // 3.
    student.clearNotes();
    EXPECT_EQ (student.generation.load(), start + 3);
}
