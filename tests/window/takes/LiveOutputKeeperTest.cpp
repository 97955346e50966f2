#include "window/takes/LiveOutputKeeper.h"
#include "base/TonariumLog.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace
{
struct Fake final : LiveOutput
{
    bool start (void*, int, const juce::String&, AlphaMode mode, juce::String& error) override
    {
        ++starts;
        if (failWith.isNotEmpty() || refuse)
        {
            error = failWith;
            return false;
        }
        running = true;
        startedMode = (int) mode;
        return true;
    }
    void stop() override
    {
        ++stops;
        running = false;
        failed = {};
    }
    void updateGeometry (int top) override { cropTop = top; }
    bool isRunning() const override { return running; }
    bool isPublished() const override { return running; }
    bool canReportClients() const override { return false; }
    bool hasClients() const override { return false; }
    juce::String failure() const override { return running ? juce::String() : failed; }

    bool running = false, refuse = false;
    juce::String failWith, failed;
    int starts = 0, stops = 0, startedMode = -1, cropTop = -1;
};

struct KeeperTest : ::testing::Test
{
    KeeperTest()
    {
        keeper.create = [this]
        {
            auto f = std::make_unique<Fake>();
            fake = f.get();
            fake->refuse = refuse;
            return f;
        };
        keeper.now = [this]
        { return nowMs; };
    }

    bool frame (bool enabled, int alpha = 0)
    {
        nowMs += 16;
        return keeper.upkeep (output, { enabled, alpha, &view, 12 });
    }

    int view = 0;
    bool refuse = false;
    juce::uint32 nowMs = 100000;
    Fake* fake = nullptr;
    std::unique_ptr<LiveOutput> output;
    LiveOutputKeeper keeper;
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
} // namespace

TEST_F (KeeperTest, AFailingStartIsTriedThreeTimesThenWaitsForTheOptionToBeSwitched)
{
    refuse = true;
    // Frames 60 apart (16 ms each, so about 1 s): starts at 0 s, after 2 s and after 4 more s.
    juce::Array<juce::uint32> startTimes;
    for (int i = 0; i < 1000; ++i)
    {
        const int before = fake != nullptr ? fake->starts : 0;
        frame (true);
        if (fake != nullptr && fake->starts != before)
            startTimes.add (nowMs);
    }
    ASSERT_EQ (startTimes.size(), 3);
    EXPECT_GE (startTimes[1] - startTimes[0], 2000u);
    EXPECT_LT (startTimes[1] - startTimes[0], 2000u + 16u);
    EXPECT_GE (startTimes[2] - startTimes[1], 4000u);
    EXPECT_LT (startTimes[2] - startTimes[1], 4000u + 16u);
    EXPECT_EQ (keeper.error, "Could not start " + LiveOutput::protocolName() + ".");
    EXPECT_EQ (log.countContaining (LiveOutput::protocolName() + ": Could not start"), 3);

    keeper.optionSwitched();
    frame (true);
    EXPECT_EQ (fake->starts, 4);
}

TEST_F (KeeperTest, AnAlphaModeChangeRestartsTheOutputOnTheNextFrame)
{
    frame (true, 0);
    ASSERT_NE (fake, nullptr);
    EXPECT_TRUE (fake->running);
    frame (true, 0);
    EXPECT_EQ (fake->cropTop, 12);

    frame (true, 2);
    EXPECT_FALSE (fake->running);
    EXPECT_TRUE (log.contains (LiveOutput::protocolName() + ": restarting for an alpha-mode change."));
    frame (true, 2);
    EXPECT_TRUE (fake->running);
    EXPECT_EQ (fake->startedMode, 2);
    EXPECT_EQ (fake->starts, 2);

    frame (false);
    EXPECT_FALSE (fake->running);
    EXPECT_EQ (keeper.runningAlphaMode, -1);
}

TEST_F (KeeperTest, WithoutALiveOutputOnThePlatformNothingIsTried)
{
    keeper.create = []
    { return std::unique_ptr<LiveOutput>(); };
    for (int i = 0; i < 600; ++i)
        EXPECT_FALSE (frame (true));
    EXPECT_EQ (keeper.attempts, 0);
    EXPECT_EQ (log.countContaining (LiveOutput::protocolName()), 0);
}

TEST_F (KeeperTest, AWindowWithoutAPeerCountsAsAFailedStart)
{
    nowMs += 16;
    keeper.upkeep (output, { true, 0, nullptr, 0 });
    EXPECT_EQ (keeper.attempts, 1);
    ASSERT_NE (fake, nullptr);
    EXPECT_EQ (fake->starts, 0);
}

TEST_F (KeeperTest, ASessionThatFailsOnItsOwnSwitchesTheOptionOffWithItsReason)
{
    frame (true);
    ASSERT_NE (fake, nullptr);
    ASSERT_TRUE (fake->running);
    EXPECT_FALSE (keeper.takeSwitchOff());

    // The service went away under a running session.
    fake->running = false;
    fake->failed = "The PipeWire service stopped; live output is off.";
    EXPECT_TRUE (frame (true));
    EXPECT_EQ (keeper.error, "The PipeWire service stopped; live output is off.");
    EXPECT_EQ (fake->stops, 1);
    EXPECT_EQ (fake->starts, 1) << "not restarted against a service that just went away";
    EXPECT_TRUE (keeper.takeSwitchOff());
    EXPECT_FALSE (keeper.takeSwitchOff()) << "once";

    // The caller switched the option off: nothing more happens, and the reason stays shown.
    for (int i = 0; i < 200; ++i)
        frame (false);
    EXPECT_EQ (fake->starts, 1);
    EXPECT_EQ (keeper.error, "The PipeWire service stopped; live output is off.");

    // Switched on again: a new start, the reason gone.
    keeper.optionSwitched();
    frame (true);
    EXPECT_EQ (fake->starts, 2);
    EXPECT_TRUE (fake->running);
    EXPECT_TRUE (keeper.error.isEmpty());
}

TEST_F (KeeperTest, ASessionThatEndsWithoutAReasonIsStartedAgain)
{
    frame (true);
    ASSERT_NE (fake, nullptr);
    fake->running = false;
    frame (true);
    frame (true);
    EXPECT_TRUE (fake->running);
    EXPECT_EQ (fake->starts, 2);
    EXPECT_FALSE (keeper.takeSwitchOff());
}

TEST_F (KeeperTest, AvailabilityAsksThePlatformUntilAnOutputExists)
{
    int creates = 0;
    bool daemon = false;
    keeper.create = [&]() -> std::unique_ptr<LiveOutput>
    {
        ++creates;
        return daemon ? std::make_unique<Fake>() : nullptr;
    };
    EXPECT_FALSE (keeper.available (output));
    EXPECT_FALSE (keeper.available (output));
    daemon = true; // a service started since
    EXPECT_TRUE (keeper.available (output));
    EXPECT_TRUE (keeper.available (output));
    EXPECT_EQ (creates, 3);
    EXPECT_NE (output, nullptr);
}
