#include "platform/video/VideoSlotGrid.h"
#include "SolidPicture.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoSeams.h"

#include <gtest/gtest.h>

namespace
{
/** A grid over a fake movie, its clock in the test's hands. */
struct GridTest : public ::testing::Test
{
    explicit GridTest (int fps = 60)
        : grid (writer, fps, kRate, [this]
                { return clockMs; })
    {
    }

    /** A picture that belongs at a frame of the sound, painted then on a steady clock and handed
        over latencyMs later. */
    void add (const juce::Image& picture, juce::int64 frame, double latencyMs = 0.0)
    {
        const double painted = (double) frame / kRate + (double) (++added) * 1.0e-9;
        grid.addPicture (picture, frame, painted, painted + latencyMs / 1000.0);
    }

    static constexpr double kRate = 48000.0;
    int added = 0;

    std::vector<juce::int64> indices() const
    {
        std::vector<juce::int64> out;
        for (const auto& f : movie->framesCopy())
            out.push_back (f.index);
        return out;
    }

    static std::vector<juce::int64> upTo (juce::int64 n)
    {
        std::vector<juce::int64> out;
        for (juce::int64 i = 0; i < n; ++i)
            out.push_back (i);
        return out;
    }

    std::shared_ptr<FakeMovie> movie = std::make_shared<FakeMovie>();
    FakeMovieWriter writer { movie };
    double clockMs = 0.0;
    VideoSlotGrid grid;
    CapturedLog log;
    const juce::Image red = solidPicture (juce::Colours::red), green = solidPicture (juce::Colours::green), blue = solidPicture (juce::Colours::blue);
};

struct TenFpsGridTest : public GridTest
{
    TenFpsGridTest()
        : GridTest (10)
    {
    }
};
} // namespace

TEST_F (GridTest, AStaticWindowFillsEverySlotWithItsOnePicture)
{
    add (red, 0, 4.0);
    grid.tick (48000); // no newer picture: the slots wait up to a second of sound for one
    EXPECT_TRUE (indices().empty());
    const auto ending = grid.finish (48000, true);

    EXPECT_EQ (indices(), upTo (60)); // fps × one second, each slot once and in order
    for (const auto& f : movie->framesCopy())
        EXPECT_EQ (f.picture, red);
    EXPECT_EQ (grid.stats().pictures, 1);
    EXPECT_EQ (grid.stats().written, 60);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 1.0);
    EXPECT_EQ (ending.padded, 60);
    EXPECT_EQ (ending.unfilled, 0);
    EXPECT_EQ (log.last(), "Video take stats: 60 frames (constant 60 fps) over 1.00 s of video, audio 1.00 s; 1 distinct pictures, the rest repeats (+60 to reach the end). "
                           "Following the sound, 59 slots repeat a picture and 0 pictures were dropped. Capture callbacks: 1 complete, 0 idle, 0 blank, 0 suspended, 0 other. "
                           "Writer refused 0 times, worst backlog 0 frames; 0 pictures lost; 0 append failures, 0 out of order. 0 stalls over 100 ms; worst gap 0 ms "
                           "between new pictures, 0 ms between callbacks. Delivery latency mean 4.0 ms, worst 4 ms; slowest append 0.0 ms.");
}

TEST_F (GridTest, APictureEarlierInTheSoundIsDroppedAndOneAtTheSamePlaceReplacesTheOneBefore)
{
    add (red, 0);
    add (green, 4000);
    add (blue, 4000);  // the sound stood still: the newer picture of the same moment wins
    add (green, 3000); // behind the one before
    grid.finish (9600, true);

    EXPECT_EQ (grid.stats().outOfOrder, 1);
    EXPECT_EQ (grid.stats().lost, 1);
    const auto frames = movie->framesCopy();
    ASSERT_EQ (frames.size(), 12u);
    for (const auto& f : frames)
        EXPECT_EQ (f.picture, f.index < 5 ? red : blue) << f.index;
    EXPECT_EQ (grid.stats().pictures, 2);
}

TEST_F (TenFpsGridTest, SlotsAreWrittenOnceAPictureFromPastThemCameElseASecondOfSoundAfter)
{
    add (red, 0);
    grid.tick (48000 + 22800); // no picture since: slots up to 4.75 slots of sound a second back
    ASSERT_EQ (indices(), upTo (5));

    add (green, 4800); // its slot (1) is already written: the next open one shows it
    EXPECT_EQ (indices(), upTo (5));
    grid.tick (48000 + 22800);
    EXPECT_EQ (indices(), upTo (5)) << "no picture from past slot 5 yet";
    add (blue, 36000); // 7.5 slots, slot 8's: slots up to 7 are done
    grid.tick (48000 + 22800);
    ASSERT_EQ (indices(), upTo (8));
    for (int slot : { 5, 6, 7 })
        EXPECT_EQ (movie->framesCopy()[(size_t) slot].picture, green) << slot;
    EXPECT_EQ (grid.stats().lost, 0);
}

TEST_F (TenFpsGridTest, OfTwoPicturesForOneSlotOnlyTheNewerShows)
{
    add (red, 0);
    add (green, 14000); // slot 3
    add (blue, 15000);  // slot 3 too
    grid.tick (48000 + 60000);

    const auto frames = movie->framesCopy();
    ASSERT_GE (frames.size(), 5u);
    EXPECT_EQ (frames[2].picture, red);
    EXPECT_EQ (frames[3].picture, blue);
    EXPECT_EQ (frames[4].picture, blue);
    EXPECT_EQ (grid.stats().lost, 1);
    EXPECT_EQ (grid.stats().pictures, 2);
}

TEST_F (TenFpsGridTest, EachPictureTakesTheSlotNearestItsPlaceInTheSound)
{
    // At 10 fps and 48 kHz a slot is 4800 frames of sound.
    add (red, 0);
    add (green, 11999); // 2.4998 slots: slot 2
    add (blue, 26400);  // 5.5 slots: a half goes to the later slot, 6
    add (red, 36480);   // 7.6 slots: slot 8
    grid.finish (9 * 4800, true);

    const auto frames = movie->framesCopy();
    ASSERT_EQ (frames.size(), 9u);
    const juce::Image expected[] { red, red, green, green, green, green, blue, blue, red };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (frames[i].picture, expected[i]) << "slot " << i;
    EXPECT_EQ (grid.slotFor (11999), 2);
    EXPECT_EQ (grid.slotFor (12000), 3);
    EXPECT_EQ (grid.stats().lost, 0);
}

TEST_F (GridTest, TheMovieStartsAtTheFirstPicturesPlaceInTheSound)
{
    add (red, 12345);
    add (green, 12345 + 1600); // two slots later
    grid.finish (12345 + 4000, true);

    EXPECT_EQ (grid.startFrame(), 12345);
    const auto frames = movie->framesCopy();
    ASSERT_EQ (frames.size(), 5u);
    EXPECT_EQ (frames[1].picture, red);
    EXPECT_EQ (frames[2].picture, green);
}

TEST_F (GridTest, AStopOneAndAHalfSlotsInHasTwoSlots)
{
    add (red, 0);
    const auto ending = grid.finish (1200, false);

    EXPECT_EQ (indices(), upTo (2));
    EXPECT_EQ (ending.padded, 2);
    EXPECT_DOUBLE_EQ (ending.audioSeconds, 0.0);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 2.0 / 60.0);
}

TEST_F (GridTest, TheVideoIsPaddedToTheEndOfTheSound)
{
    add (red, 0);
    grid.tick (48000);
    const auto written = grid.stats().written;
    const auto ending = grid.finish (57600, true); // 1.2 s of sound

    EXPECT_EQ (indices(), upTo (72));
    EXPECT_EQ (ending.padded, 72 - written);
    EXPECT_DOUBLE_EQ (ending.audioSeconds, 1.2);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 1.2);
}

TEST_F (GridTest, WhileTheSoundStandsStillThePicturesReplaceEachOtherAndTheMovieResumesWithIt)
{
    add (red, 0);
    // The device stopped half a second in: the window goes on painting, the sound does not.
    add (green, 24000);
    grid.tick (24000);
    const auto before = grid.stats().written;
    EXPECT_EQ (before, 30);
    juce::Image lastGreen;
    for (int i = 0; i < 29; ++i)
    {
        lastGreen = solidPicture (juce::Colours::green); // painted anew, as the window changed
        add (lastGreen, 24000);
        grid.tick (24000);
    }
    EXPECT_EQ (grid.stats().written, before) << "no slot is written while the sound stands still";
    EXPECT_EQ (grid.stats().lost, 29);

    // The device is back.
    add (blue, 24800);
    const auto ending = grid.finish (28800, true);
    const auto frames = movie->framesCopy();
    ASSERT_EQ (frames.size(), 36u);
    EXPECT_EQ (frames[29].picture, red);
    EXPECT_EQ (frames[30].picture, lastGreen);
    EXPECT_EQ (frames[31].picture, blue);
    EXPECT_DOUBLE_EQ (ending.audioSeconds, 0.6);
    EXPECT_TRUE (log.last().contains ("Following the sound, 33 slots repeat a picture and 29 pictures were dropped."));
}

TEST_F (GridTest, PicturesWaitingForTheirSlotsAreBounded)
{
    add (red, 0);
    for (int i = 1; i <= 40; ++i)
        add (i % 2 == 0 ? red : green, 800 * i); // one a slot, while no slot is written
    EXPECT_TRUE (indices().empty());
    // The oldest fold into the held picture, which may still show: all but it are lost.
    EXPECT_EQ (grid.stats().lost, 41 - (juce::int64) VideoSlotGrid::kMaxPending - 1);
}

TEST_F (GridTest, StallsPastTwentyAreOnlyCounted)
{
    for (int i = 0; i < 23; ++i)
        add (i % 2 == 0 ? red : green, 7200 * i);

    EXPECT_EQ (grid.stats().stalls, 22);
    EXPECT_EQ (log.countContaining ("Video: stall "), 20);
    EXPECT_TRUE (log.contains ("Video: stall 150 ms after the picture at 0.00 s (held in the file) -- inside it: 0 idle / 0 other callbacks, "
                               "longest callback silence 150 ms; writer refused 0 (0 lost); worst delivery latency 0 ms."));
}

TEST_F (GridTest, SlotsTheWriterRefusesStayOpenAndAreWrittenLaterInOrder)
{
    movie->videoReady = false;
    add (red, 0);
    add (green, 9600); // slots up to 11 are done
    grid.tick (9600);
    EXPECT_TRUE (indices().empty());
    EXPECT_GT (grid.stats().notReady, 0);

    movie->videoReady = true;
    grid.tick (9600);
    EXPECT_EQ (indices(), upTo (12));
    EXPECT_EQ (grid.stats().worstBacklog, 12);
}

TEST_F (GridTest, AFinishTheWriterRefusesIsBoundedAndReportsTheUnfilledSlots)
{
    movie->videoReady = false;
    // The finish's budget runs on the grid's clock; let it move as real time does.
    VideoSlotGrid realTime (writer, 60, kRate, []
                            { return juce::Time::getMillisecondCounterHiRes(); });
    realTime.addPicture (red, 0, 10.0, 10.0);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto ending = realTime.finish (48000, true);
    const auto took = juce::Time::getMillisecondCounterHiRes() - t0;

    EXPECT_EQ (ending.unfilled, 60); // not even the first picture's slot
    EXPECT_GE (took, VideoSlotGrid::kFinishBudgetMs);
    EXPECT_LT (took, 2000.0);
    EXPECT_TRUE (log.last().contains ("(+0 to reach the end, 60 UNFILLED -- the writer would not take them)"));
    EXPECT_EQ (realTime.stats().lost, 1); // never placed
}

TEST_F (GridTest, PastTheBacklogASlotTheWriterCannotTakeANewPictureForRepeatsTheLastOne)
{
    add (red, 0);
    add (green, 800);
    grid.tick (800);
    ASSERT_EQ (indices(), upTo (1));

    // The encoder falls behind while a new picture comes every slot: the slots wait for it as
    // long as the pictures waiting fit, then the oldest repeat red, one a slot as the sound goes
    // on, and each new picture their slot passed goes unseen.
    movie->videoReady = false;
    constexpr int kLast = 40;
    std::vector<juce::Image> pictures { red, green };
    for (int slot = 2; slot <= kLast; ++slot)
    {
        pictures.push_back (solidPicture (juce::Colour ((juce::uint8) slot, 0, 0)));
        add (pictures.back(), 800 * slot);
        grid.tick (800 * slot);
        EXPECT_EQ ((int) indices().size(), juce::jmax (1, slot - (int) VideoSlotGrid::kMaxPending)) << slot;
    }
    const auto repeated = kLast - (int) VideoSlotGrid::kMaxPending - 1;
    EXPECT_EQ (grid.stats().encoderDropped, repeated);
    EXPECT_EQ (grid.stats().lost, repeated);

    // Caught up, the slots still open show their own pictures.
    movie->videoReady = true;
    grid.finish (800 * (kLast + 1), true);
    const auto frames = movie->framesCopy();
    ASSERT_EQ (indices(), upTo (kLast + 1));
    for (int slot = 1; slot <= kLast; ++slot)
        EXPECT_EQ (frames[(size_t) slot].picture, slot <= repeated ? red : pictures[(size_t) slot]) << slot;
    EXPECT_EQ (grid.stats().encoderDropped, repeated);
    EXPECT_EQ (grid.stats().standIns, repeated) << "each of their slots showed red in place of its own";
    EXPECT_TRUE (log.last().contains ("; " + juce::String (repeated) + " pictures lost (" + juce::String (repeated) + " DROPPED -- the encoder could not keep up); ")) << log.last();
}

TEST_F (GridTest, AFinishTheWriterRefusesRepeatsTheLastPictureToTheEndOfTheSound)
{
    VideoSlotGrid realTime (writer, 60, kRate, []
                            { return juce::Time::getMillisecondCounterHiRes(); });
    realTime.addPicture (red, 0, 10.0, 10.0);
    realTime.addPicture (green, 800, 10.1, 10.1);
    realTime.tick (800);
    ASSERT_EQ (indices(), upTo (1));

    movie->videoReady = false;
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto ending = realTime.finish (48000, true);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - t0, VideoSlotGrid::kFinishBudgetMs) << "the last picture waits for the encoder a while";

    EXPECT_EQ (indices(), upTo (60));
    for (const auto& f : movie->framesCopy())
        EXPECT_EQ (f.picture, red);
    EXPECT_EQ (ending.unfilled, 0);
    EXPECT_EQ (realTime.stats().encoderDropped, 1);
    EXPECT_EQ (realTime.stats().lost, 1);
}

TEST_F (GridTest, AtTheFinishASlowWriterStillGetsTheTrackToTheEndOfTheSoundAndTheStandInsAreCounted)
{
    // Every new picture takes longer than a frame to write (ProRes on a loaded machine); a repeat
    // of the last one costs nothing, as in the real writer.
    movie->videoWriteMs = 40;
    constexpr int kFps = 30;
    constexpr juce::int64 kSlot = 1600; // frames of sound a slot at 30 fps
    VideoSlotGrid slow (writer, kFps, kRate, []
                        { return juce::Time::getMillisecondCounterHiRes(); });
    const auto addAt = [&slow] (const juce::Image& picture, juce::int64 slot)
    {
        const double painted = 10.0 + (double) slot / kFps;
        slow.addPicture (picture, slot * kSlot, painted, painted);
    };

    // The window changes every slot; the take's worker wrote the first ten slots, and was held up
    // by the writer for the last fifteen pictures, which wait for their slots at the stop.
    constexpr int kPictures = 25;
    std::vector<juce::Image> pictures;
    for (int slot = 0; slot < kPictures; ++slot)
    {
        pictures.push_back (solidPicture (juce::Colour ((juce::uint8) slot, 0, 255)));
        addAt (pictures.back(), slot);
        if (slot <= 10)
            slow.tick (slot * kSlot);
    }
    ASSERT_EQ (indices(), upTo (10));

    constexpr juce::int64 kSoundSlots = 36; // the sound goes on past the last picture
    const auto ending = slow.finish (kSoundSlots * kSlot, true);

    EXPECT_EQ (ending.unfilled, 0);
    EXPECT_EQ (indices(), upTo (kSoundSlots)) << "the picture track ends with the sound";
    EXPECT_NEAR (ending.lengthSeconds, ending.audioSeconds, 1.0 / kFps);

    // A frame shows its own picture (the newest whose slot is its own or earlier) or, when the
    // writer fell behind, the picture before; each of those is counted, and only those.
    const auto frames = movie->framesCopy();
    juce::int64 standIns = 0;
    for (const auto& f : frames)
        if (f.picture != pictures[(size_t) juce::jmin ((juce::int64) kPictures - 1, f.index)])
        {
            ++standIns;
            EXPECT_EQ (f.picture, frames[(size_t) f.index - 1].picture) << "slot " << f.index << " repeats the frame before";
        }
    EXPECT_GE (standIns, kSoundSlots - kPictures) << "the end past the pictures the budget left no time for";
    EXPECT_EQ (slow.stats().standIns, standIns);
    EXPECT_TRUE (log.last().contains ("slots repeat a picture (" + juce::String (standIns) + " IN PLACE OF THEIR OWN -- the encoder could not keep up)")) << log.last();
}

TEST_F (GridTest, AFailedWriteStopsTheTrack)
{
    movie->failFrame = 2;
    add (red, 0);
    grid.tick (48000 + 24000);
    EXPECT_TRUE (grid.failed());
    EXPECT_EQ (grid.failure(), "disk full");
    EXPECT_EQ (indices(), upTo (2));
    EXPECT_EQ (grid.stats().appendFailed, 1);

    add (green, 28800);
    grid.finish (48000, true);
    EXPECT_EQ (indices(), upTo (2));
}

TEST_F (GridTest, TheSamePictureHandedOverAgainClosesSlotsButIsNeitherANewPictureNorALostOne)
{
    // A still window's source hands its one picture over every frame, and once in a while a
    // picture with the changed clock: two pictures in all, each shown until the next, and the
    // slots closed by each repeat as a new picture would close them.
    constexpr juce::int64 kSlot = 800; // frames of sound a slot at 60 fps
    add (red, 0);
    add (red, kSlot / 4); // the same slot again
    for (juce::int64 slot = 1; slot < 30; ++slot)
        add (red, slot * kSlot);
    grid.tick (29 * kSlot);
    EXPECT_EQ (indices(), upTo (29)) << "the repeats closed the slots before theirs";

    add (green, 30 * kSlot);
    for (juce::int64 slot = 31; slot < 60; ++slot)
        add (green, slot * kSlot);
    grid.finish (60 * kSlot, true);

    const auto frames = movie->framesCopy();
    ASSERT_EQ (frames.size(), 60u);
    for (const auto& f : frames)
        EXPECT_EQ (f.picture, f.index < 30 ? red : green) << f.index;
    EXPECT_EQ (grid.stats().pictures, 2);
    EXPECT_EQ (grid.stats().lost, 0);
    EXPECT_EQ (grid.stats().complete, 61) << "every hand-over is counted as delivered";
    EXPECT_TRUE (log.last().contains ("; 2 distinct pictures, the rest repeats")) << log.last();
}
