#include "window/lessons/LessonsController.h"
#include "engine/midi/MidiTrack.h"

#include <gtest/gtest.h>

TEST (LessonsController, PlaysThePartnerWithTheStoredDelayKeptWithinTwoSeconds)
{
    struct Case
    {
        int storedMs, expectedMs;
    };
    const Case cases[] { { -40, 0 }, { 0, 0 }, { 350, 350 }, { 2000, 2000 }, { 9000, 2000 } };

    MidiTrack partner ("partner", "Partner");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedMs);
        LessonsController lessons (partner, c.storedMs);
        EXPECT_EQ (lessons.client().getDelayMs(), c.expectedMs);
        EXPECT_EQ (lessons.client().getState(), LessonClient::idle) << "nothing joins by itself";
    }
}
