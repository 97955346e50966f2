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
        : grid (writer, fps, [this]
                { return clockMs; })
    {
    }

    /** Ticks as the worker would, every interval from `from` up to `to` seconds. */
    void tickThrough (double from, double to, int fps = 60)
    {
        for (double t = from; t <= to + 1e-9; t += 1.0 / fps)
            grid.tick (t);
    }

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
    grid.addPicture (red, 10.0, 10.004);
    tickThrough (10.0, 11.0);
    const auto ending = grid.finish (11.0, 0, 48000.0);

    EXPECT_EQ (indices(), upTo (60)); // fps × one second, each slot once and in order
    for (const auto& f : movie->framesCopy())
        EXPECT_EQ (f.picture, red);
    EXPECT_EQ (grid.stats().pictures, 1);
    EXPECT_EQ (grid.stats().written, 60);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 1.0);
    EXPECT_EQ (ending.unfilled, 0);
    EXPECT_EQ (log.last(), "Video take stats: 60 frames (constant 60 fps) over 1.00 s of video, audio 0.00 s; 1 distinct pictures, the rest repeats (+" + juce::String (ending.padded) + " to reach the end). Capture callbacks: 1 complete, 0 idle, 0 blank, 0 suspended, 0 other. Writer refused 0 times, "
                                                                                                                                                                                         "worst backlog 1 frames; 0 pictures lost; 0 append failures, 0 out of order. 0 stalls over 100 ms; worst gap 0 ms "
                                                                                                                                                                                         "between new pictures, 0 ms between callbacks. Delivery latency mean 4.0 ms, worst 4 ms; slowest append 0.0 ms.");
}

TEST_F (GridTest, APictureNotLaterThanThePreviousIsDropped)
{
    grid.addPicture (red, 10.0, 10.0);
    grid.addPicture (green, 10.05, 10.05);
    grid.addPicture (blue, 10.05, 10.05); // same time stamp
    grid.addPicture (blue, 10.04, 10.06); // earlier
    grid.finish (10.2, 0, 48000.0);

    EXPECT_EQ (grid.stats().outOfOrder, 2);
    for (const auto& f : movie->framesCopy())
        EXPECT_NE (f.picture, blue) << f.index;
    EXPECT_EQ (grid.stats().pictures, 2);
}

TEST_F (TenFpsGridTest, APictureForAPassedSlotShowsInTheNextOpenOne)
{
    grid.addPicture (red, 0.0, 0.0);
    grid.tick (0.5); // slots 0..2 written: three behind real time
    ASSERT_EQ (indices(), upTo (3));

    grid.addPicture (green, 0.15, 0.51); // its slot (1) is already written
    EXPECT_EQ (indices(), upTo (3));
    grid.tick (0.6);
    ASSERT_EQ (indices(), upTo (4));
    EXPECT_EQ (movie->framesCopy()[3].picture, green);
    EXPECT_EQ (grid.stats().lost, 0);
}

TEST_F (TenFpsGridTest, TwoPicturesForOneSlotShowOneAfterTheOtherAndAThirdLosesTheSecond)
{
    grid.addPicture (red, 0.0, 0.0);
    grid.addPicture (green, 0.31, 0.31); // slot 3: written at once, after repeats of red
    ASSERT_EQ (indices(), upTo (4));
    EXPECT_EQ (movie->framesCopy()[3].picture, green);

    grid.addPicture (blue, 0.32, 0.32); // also slot 3, taken: held for slot 4
    EXPECT_EQ (indices(), upTo (4));
    grid.addPicture (red, 0.33, 0.33); // replaces blue before any slot took it
    EXPECT_EQ (grid.stats().lost, 1);

    grid.tick (0.8);
    ASSERT_EQ (indices(), upTo (6));
    EXPECT_EQ (movie->framesCopy()[4].picture, red);
    EXPECT_EQ (grid.stats().pictures, 3);
}

TEST_F (TenFpsGridTest, APictureTakenLateInItsFrameStaysInItsFrame)
{
    // At 10 fps slot k stands at k / 10 s from the start; times exact in binary.
    grid.addPicture (red, 0.0, 0.0);
    grid.addPicture (green, 0.25, 0.25);  // half a frame into slot 2
    grid.addPicture (blue, 0.6875, 0.69); // 6.875 slots: slot 6
    grid.addPicture (red, 0.8125, 0.82);  // 8.125 slots: slot 8
    grid.tick (1.5);

    const auto frames = movie->framesCopy();
    ASSERT_GE (frames.size(), 9u);
    const juce::Image expected[] { red, red, green, green, green, green, blue, blue, red };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (frames[i].picture, expected[i]) << "slot " << i;
    EXPECT_EQ (grid.slotForTime (0.2999), 2);
    EXPECT_EQ (grid.slotForTime (0.3), 3);
    EXPECT_EQ (grid.slotForTime (0.1 * 3.0), 3) << "a moment the arithmetic puts a hair early is still its slot's";
    EXPECT_EQ (grid.stats().lost, 0);
}

TEST_F (GridTest, TheMovieStartsOnTheFrameGridMomentAtOrBeforeTheFirstPicture)
{
    // 60 fps: a first picture up to a whole frame past 10 s starts the movie at 10 s.
    EXPECT_NEAR (grid.startFor (10.0 + 0.95 / 60.0) * 60.0, 600.0, 1.0e-6);
    EXPECT_NEAR (grid.startFor (10.0 + 0.45 / 60.0) * 60.0, 600.0, 1.0e-6);
    EXPECT_NEAR (grid.startFor (601.0 / 60.0) * 60.0, 601.0, 1.0e-6);
    grid.addPicture (red, 10.0 + 0.55 / 60.0, 10.01);
    EXPECT_NEAR (grid.startSeconds() * 60.0, 600.0, 1.0e-6);
    EXPECT_EQ (grid.slotForTime ((600.0 + 1.95) / 60.0), 1) << "most of a frame past slot 1";
    EXPECT_EQ (grid.slotForTime ((600.0 + 2.0) / 60.0), 2);
}

TEST_F (GridTest, AStopOneAndAHalfIntervalsInHasTwoSlots)
{
    grid.addPicture (red, 10.0, 10.0);
    const auto ending = grid.finish (10.0 + 1.5 / 60.0, 0, 48000.0);

    EXPECT_EQ (indices(), upTo (2));
    EXPECT_EQ (ending.padded, 1);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 2.0 / 60.0);
}

TEST_F (GridTest, TheVideoIsPaddedToTheEndOfLongerAudio)
{
    grid.addPicture (red, 10.0, 10.0);
    tickThrough (10.0, 11.0);
    const auto written = grid.stats().written;
    const auto ending = grid.finish (11.0, 57600, 48000.0); // 1.2 s of audio

    EXPECT_EQ (indices(), upTo (72));
    EXPECT_EQ (ending.padded, 72 - written);
    EXPECT_DOUBLE_EQ (ending.audioSeconds, 1.2);
    EXPECT_DOUBLE_EQ (ending.lengthSeconds, 1.2);
}

TEST_F (GridTest, StallsPastTwentyAreOnlyCounted)
{
    for (int i = 0; i < 23; ++i)
        grid.addPicture (i % 2 == 0 ? red : green, 10.0 + 0.15 * i, 10.0 + 0.15 * i);

    EXPECT_EQ (grid.stats().stalls, 22);
    EXPECT_EQ (log.countContaining ("Video: stall "), 20);
    EXPECT_TRUE (log.contains ("Video: stall 150 ms after the picture at 0.00 s (held in the file) -- inside it: 0 idle / 0 other callbacks, "
                               "longest callback silence 150 ms; writer refused 0 (0 lost); worst delivery latency 0 ms."));
}

TEST_F (GridTest, SlotsTheWriterRefusesStayOpenAndAreWrittenLaterInOrder)
{
    movie->videoReady = false;
    grid.addPicture (red, 10.0, 10.0);
    tickThrough (10.0, 10.2);
    EXPECT_TRUE (indices().empty());
    EXPECT_GT (grid.stats().notReady, 0);

    movie->videoReady = true;
    grid.tick (10.25); // slot 15 now, 12 behind it is the last to write
    EXPECT_EQ (indices(), upTo (13));
    EXPECT_EQ (grid.stats().worstBacklog, 13);
}

TEST_F (GridTest, AFinishTheWriterRefusesIsBoundedAndReportsTheUnfilledSlots)
{
    movie->videoReady = false;
    // The finish's budget runs on the grid's clock; let it move as real time does.
    VideoSlotGrid realTime (writer, 60, []
                            { return juce::Time::getMillisecondCounterHiRes(); });
    realTime.addPicture (red, 10.0, 10.0);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto ending = realTime.finish (11.0, 0, 48000.0);
    const auto took = juce::Time::getMillisecondCounterHiRes() - t0;

    EXPECT_EQ (ending.unfilled, 60); // not even the first picture's slot
    EXPECT_GE (took, VideoSlotGrid::kFinishBudgetMs);
    EXPECT_LT (took, 2000.0);
    EXPECT_TRUE (log.last().contains ("(+0 to reach the end, 60 UNFILLED -- the writer would not take them)"));
    EXPECT_EQ (realTime.stats().lost, 1); // never placed
}

TEST_F (GridTest, AFailedWriteStopsTheTrack)
{
    movie->failFrame = 2;
    grid.addPicture (red, 10.0, 10.0);
    tickThrough (10.0, 10.5);
    EXPECT_TRUE (grid.failed());
    EXPECT_EQ (grid.failure(), "disk full");
    EXPECT_EQ (indices(), upTo (2));
    EXPECT_EQ (grid.stats().appendFailed, 1);

    grid.addPicture (green, 10.6, 10.6);
    grid.finish (11.0, 0, 48000.0);
    EXPECT_EQ (indices(), upTo (2));
}
