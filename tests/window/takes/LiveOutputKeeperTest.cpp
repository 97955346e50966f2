#include "window/takes/LiveOutputKeeper.h"
#include "base/TonariumLog.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace
{
/** What the fake outputs do, shared by every one the keeper makes. */
struct Script
{
    bool daemon = true;    // the platform's output can be made: a service answers
    bool refuse = false;   // every start fails
    std::deque<int> runs;  // per start, when set: -1 the start fails, else ms it runs before failing
    juce::String failWith; // the reason a session that ends gives
    int creates = 0, starts = 0;
    std::thread::id frameLoop = std::this_thread::get_id();
    int endedOffTheFrameLoop = 0; // read after the probe thread was joined
};

struct Fake final : LiveOutput
{
    Fake (Script& s, const juce::uint32& clock)
        : script (s)
        , now (clock)
    {
    }

    ~Fake() override
    {
        // A real output asserts it is let go where it runs: on the frame loop's thread.
        if (std::this_thread::get_id() != script.frameLoop)
            ++script.endedOffTheFrameLoop;
    }

    bool start (void*, int, const juce::String&, AlphaMode mode, juce::String& error) override
    {
        ++script.starts;
        int run = script.refuse ? -1 : 1 << 30;
        if (! script.runs.empty())
        {
            run = script.runs.front();
            script.runs.pop_front();
        }
        if (run < 0)
        {
            error = "The stream could not start.";
            return false;
        }
        running = true;
        failed = {};
        endsAt = now + (juce::uint32) run;
        startedMode = (int) mode;
        return true;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    void updateGeometry (void* view, int top) override
    {
        followed = view;
        cropTop = top;
    }
    bool isRunning() const override
    {
        if (running && (juce::int32) (now - endsAt) >= 0)
        {
            running = false;
            failed = script.failWith;
        }
        return running;
    }
    bool isPublished() const override { return running; }
    bool canReportClients() const override { return false; }
    bool hasClients() const override { return false; }
    juce::String failure() const override { return running ? juce::String() : failed; }

    Script& script;
    const juce::uint32& now;
    mutable bool running = false;
    mutable juce::String failed;
    juce::uint32 endsAt = 0;
    int stops = 0, startedMode = -1, cropTop = -1;
    void* followed = nullptr;
};

struct KeeperTest : ::testing::Test
{
    KeeperTest()
    {
        keeper.create = [this]() -> std::unique_ptr<LiveOutput>
        {
            ++script.creates;
            return script.daemon ? std::make_unique<Fake> (script, nowMs) : nullptr;
        };
        keeper.now = [this]
        { return nowMs; };
    }

    /** One frame, 16 ms after the last; a question to the service it asked is answered before
        the next. */
    bool frame (bool enabled, int alpha = 0, bool hasPeer = true)
    {
        nowMs += 16;
        const bool changed = keeper.upkeep (output, { enabled, alpha, hasPeer ? view : nullptr, 12 });
        keeper.finishProbe();
        return changed;
    }

    /** Frames for ms of frame time; the frame times at which a start was made. */
    juce::Array<juce::uint32> run (juce::uint32 ms, bool enabled = true)
    {
        juce::Array<juce::uint32> startTimes;
        for (const auto end = nowMs + ms; nowMs < end;)
        {
            const int before = script.starts;
            frame (enabled);
            if (script.starts != before)
                startTimes.add (nowMs);
        }
        return startTimes;
    }

    Fake* fake() const { return static_cast<Fake*> (output.get()); }
    bool publishing() const { return fake() != nullptr && fake()->isRunning(); }

    int window = 0, rebuiltWindow = 0;
    void* view = &window; // the window's native view the frames give
    Script script;
    juce::uint32 nowMs = 100000;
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
    script.refuse = true;
    // Starts at once, after 2 s and after 4 more s; then none.
    const auto startTimes = run (60000);
    ASSERT_EQ (startTimes.size(), 3);
    EXPECT_GE (startTimes[1] - startTimes[0], 2000u);
    EXPECT_LT (startTimes[1] - startTimes[0], 2000u + 48u);
    EXPECT_GE (startTimes[2] - startTimes[1], 4000u);
    EXPECT_LT (startTimes[2] - startTimes[1], 4000u + 48u);
    EXPECT_EQ (keeper.error, "The stream could not start.");
    EXPECT_EQ (log.countContaining (LiveOutput::protocolName() + ": The stream could not start."), 3);

    keeper.optionSwitched();
    script.refuse = false;
    EXPECT_EQ (run (100).size(), 1);
    EXPECT_TRUE (publishing());
    EXPECT_TRUE (keeper.error.isEmpty());
}

TEST_F (KeeperTest, AnAlphaModeChangeRestartsTheOutputOnTheNextFrame)
{
    frame (true, 0);
    frame (true, 0);
    ASSERT_TRUE (publishing());
    frame (true, 0);
    EXPECT_EQ (fake()->cropTop, 12);

    frame (true, 2);
    EXPECT_FALSE (publishing());
    EXPECT_TRUE (log.contains (LiveOutput::protocolName() + ": restarting for an alpha-mode change."));
    frame (true, 2);
    EXPECT_TRUE (publishing());
    EXPECT_EQ (fake()->startedMode, 2);
    EXPECT_EQ (script.starts, 2);
    EXPECT_EQ (keeper.attempts, 0) << "a restart asked for is no failure";

    frame (false);
    EXPECT_FALSE (publishing());
    EXPECT_EQ (keeper.runningAlphaMode, -1);
}

TEST_F (KeeperTest, AWindowRebuiltUnderTheOutputIsFollowedWithoutARestart)
{
    frame (true);
    frame (true);
    ASSERT_TRUE (publishing());
    frame (true);
    EXPECT_EQ (fake()->followed, &window);

    // A new background rebuilds the window: a new native view, the same output.
    view = &rebuiltWindow;
    for (int i = 0; i < 200; ++i)
        frame (true);
    EXPECT_TRUE (publishing());
    EXPECT_EQ (fake()->followed, &rebuiltWindow);
    EXPECT_EQ (fake()->stops, 0);
    EXPECT_EQ (script.starts, 1);
    EXPECT_TRUE (keeper.error.isEmpty()) << keeper.error;
    EXPECT_EQ (keeper.attempts, 0);
}

TEST_F (KeeperTest, WithoutADaemonItSaysSoAsksCalmlyAndStartsWhenOneAnswers)
{
    script.daemon = false;
    EXPECT_TRUE (run (10000).isEmpty());
    EXPECT_EQ (keeper.error, LiveOutputKeeper::noServiceText());
    EXPECT_TRUE (keeper.error.startsWith ("No PipeWire daemon answers")) << keeper.error;
    EXPECT_EQ (keeper.attempts, 0) << "waiting for a service is no failure";
    // Asked at once, then every 2 s: not every frame.
    EXPECT_GE (script.creates, 4);
    EXPECT_LE (script.creates, 6);

    script.daemon = true;
    const auto startTimes = run (2100);
    ASSERT_EQ (startTimes.size(), 1);
    EXPECT_TRUE (publishing());
    EXPECT_TRUE (keeper.error.isEmpty());
}

TEST_F (KeeperTest, NothingIsAskedWhileTheOptionIsOff)
{
    script.daemon = false;
    run (10000, false);
    EXPECT_EQ (script.creates, 0);
    EXPECT_TRUE (keeper.error.isEmpty());
}

TEST_F (KeeperTest, AWindowWithoutAPeerCountsAsAFailedStart)
{
    frame (true, 0, false);
    frame (true, 0, false);
    EXPECT_EQ (keeper.attempts, 1);
    EXPECT_EQ (script.starts, 0);
}

TEST_F (KeeperTest, AServiceThatGoesAwayKeepsTheOptionOnAndPublishesAgainWhenItReturns)
{
    run (100);
    ASSERT_TRUE (publishing());
    auto* first = fake();

    // The service went away under the running session.
    script.daemon = false;
    script.failWith = "The PipeWire service stopped.";
    first->endsAt = nowMs;
    EXPECT_TRUE (frame (true));
    EXPECT_EQ (first->stops, 1);
    run (100);
    EXPECT_EQ (keeper.error, LiveOutputKeeper::serviceStoppedText());
    EXPECT_EQ (keeper.error, "The PipeWire service stopped; waiting for it to return.");

    const int createsBefore = script.creates;
    EXPECT_TRUE (run (20000).isEmpty());
    EXPECT_LE (script.creates - createsBefore, 11) << "asked every 2 s, off the frame loop";
    EXPECT_GE (script.creates - createsBefore, 9);
    EXPECT_EQ (keeper.attempts, 0) << "a service gone is no failure of ours";

    // It returns: publishing again within the probe's interval and a frame, with no switch.
    script.daemon = true;
    const auto startTimes = run (2100);
    ASSERT_EQ (startTimes.size(), 1);
    EXPECT_TRUE (publishing());
    EXPECT_EQ (fake(), first) << "the same output, started again";
    EXPECT_TRUE (keeper.error.isEmpty());
}

TEST_F (KeeperTest, AnOutputMadeOnlyToAskTheServiceIsLetGoOnTheFrameLoop)
{
    run (100);
    ASSERT_TRUE (publishing());

    // The session ends on its own with the service still there: the keeper asks whether it is,
    // making an output it does not keep.
    const int createsBefore = script.creates;
    fake()->endsAt = nowMs;
    run (100);
    ASSERT_GT (script.creates, createsBefore);
    EXPECT_EQ (script.endedOffTheFrameLoop, 0);
}

TEST_F (KeeperTest, TheRestartLimitCountsEveryFailureAndOnlyASteadyRunClearsIt)
{
    constexpr int fails = -1;
    constexpr int aSecond = 1000, aMinute = 60000;
    struct Case
    {
        const char* name;
        std::vector<int> runs; // per start: fails, or how long the stream runs before it fails
        int startsWithin10Minutes;
        bool givesUp;
    };
    const Case cases[] {
        { "failures at start", { fails, fails, fails, fails, fails }, 3, true },
        { "after a minute of running, every time", std::vector<int> (12, aMinute), 10, false },
        { "alternating failed starts and short runs", { fails, aSecond, fails, aSecond, fails, aSecond }, 3, true },
        { "alternating short runs and failed starts", { aSecond, fails, aSecond, fails }, 3, true },
        { "short runs, each soon after its start", std::vector<int> (6, aSecond), 3, true },
        { "a minute of running clears two failures", { fails, fails, aMinute, fails, fails, fails, fails }, 5, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        script = {};
        script.failWith = "The stream \"Tonarium\" failed (gone).";
        script.runs.assign (c.runs.begin(), c.runs.end());
        output.reset();
        keeper.optionSwitched();
        keeper.runningAlphaMode = -1;

        const auto startTimes = run (10 * aMinute);
        if (c.givesUp)
        {
            EXPECT_EQ (startTimes.size(), c.startsWithin10Minutes);
            EXPECT_EQ (keeper.attempts, LiveOutputKeeper::kMaxAttempts);
            EXPECT_FALSE (publishing());
            EXPECT_TRUE (keeper.error.isNotEmpty());
        }
        else
        {
            // Each minute's run and the retry after it: never more than one failure in the count.
            EXPECT_GE (startTimes.size(), c.startsWithin10Minutes - 1);
            EXPECT_LE (keeper.attempts, 1);
        }
    }
}
