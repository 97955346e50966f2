#include "window/frame/FrameController.h"
#include "HandClocks.h"
#include "base/TonariumLog.h"
#include "look/LookContext.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace
{
/** A controller on hand-set clocks in fixed-step mode (one unit a frame), whose hooks record
    what they were asked and stand in for the shell. */
class FrameControllerTest : public ::testing::Test, protected HandClocks
{
protected:
    FrameControllerTest()
    {
        look.setFramePace (LookContext::FramePace::fixedStep);
        frames.pump().setLookContext (look);
        drive (frames.pump());
    }

    void frame (juce::int64 wallStepMs = 17)
    {
        tick (wallStepMs);
        frames.begin();
        frames.pump().commitWallClock();
        frames.saveLayoutWhenDue();
        frames.flushStandaloneStateWhenChanged (settled);
    }

    void run (int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    FrameController::Hooks hooks()
    {
        FrameController::Hooks h;
        h.recoverFromGap = [this]
        { ++recoveries; };
        h.saveLayout = [this]
        { ++layoutSaves; };
        h.standaloneState = [this] (juce::MemoryBlock& state, juce::String& deviceXml)
        {
            state.append (session.toRawUTF8(), session.getNumBytesAsUTF8());
            deviceXml = devices;
            return shellPresent;
        };
        h.flushStandaloneState = [this]
        { ++flushes; };
        h.hideStockOptionsButton = [this] (juce::Component& window)
        {
            hideAttempts.add (&window);
            return hideAttempts.size() >= 2;
        };
        return h;
    }

    LookContext look; // outlives the controller, as the window's does
    int recoveries = 0, layoutSaves = 0, flushes = 0;
    juce::Array<juce::Component*> hideAttempts;
    juce::String session = "piano", devices = "<DEVICESETUP/>";
    bool shellPresent = true, settled = true;
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
    FrameController frames { hooks() };
};
} // namespace

TEST_F (FrameControllerTest, AWallClockGapOverFiveSecondsIsLoggedAndRecoveredFromOnce)
{
    struct Case
    {
        juce::int64 gapMs;
        bool expectedRecovery;
    };
    const Case cases[] { { 5000, false }, { 5001, true }, { 6000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        run (2);
        recoveries = 0;
        const auto logged = log.lines().size();

        tick (c.gapMs);
        EXPECT_EQ (frames.begin(), c.expectedRecovery ? c.gapMs : 0);
        frames.pump().commitWallClock();
        EXPECT_EQ (recoveries, c.expectedRecovery ? 1 : 0);
        EXPECT_EQ (log.lines().size() - logged, c.expectedRecovery ? 1 : 0);
        if (c.expectedRecovery)
            EXPECT_EQ (log.last(), FramePump::gapMessage (c.gapMs));

        frame();
        EXPECT_EQ (recoveries, c.expectedRecovery ? 1 : 0) << "one gap, one recovery";
    }
}

TEST_F (FrameControllerTest, TheLayoutIsSavedOnceItsDeadlinePassesOrAtOnceWhenAsked)
{
    run (1);
    frames.scheduleLayoutSave();
    run (29); // 483 ms
    EXPECT_EQ (layoutSaves, 0);
    frames.scheduleLayoutSave(); // a later change moves the deadline
    run (29);
    EXPECT_EQ (layoutSaves, 0);
    run (2);
    EXPECT_EQ (layoutSaves, 1);
    run (60);
    EXPECT_EQ (layoutSaves, 1) << "one request, one save";

    frames.savePendingLayout();
    EXPECT_EQ (layoutSaves, 1) << "nothing pending, nothing written";
    frames.scheduleLayoutSave();
    frames.savePendingLayout();
    EXPECT_EQ (layoutSaves, 2);
    run (60);
    EXPECT_EQ (layoutSaves, 2) << "the deadline went with the save";

    frames.scheduleLayoutSave();
    frames.saveLayoutNow();
    run (60);
    EXPECT_EQ (layoutSaves, 3);
}

TEST_F (FrameControllerTest, TheShellWritesItsSettingsEveryTwoSecondsOnlyWhenTheyChanged)
{
    settled = false;
    run (240);
    EXPECT_EQ (flushes, 0) << "not before the window settled";

    settled = true;
    run (119);
    EXPECT_EQ (flushes, 0);
    run (1);
    EXPECT_EQ (flushes, 1) << "the first check always writes";
    run (120);
    EXPECT_EQ (flushes, 1) << "nothing changed";

    session = "organ";
    run (119);
    EXPECT_EQ (flushes, 1) << "the change waits for the next check";
    run (1);
    EXPECT_EQ (flushes, 2);

    devices = "<DEVICESETUP audioOutputDeviceName=\"USB\"/>";
    run (120);
    EXPECT_EQ (flushes, 3) << "a device change writes too";

    shellPresent = false;
    session = "harp";
    run (240);
    EXPECT_EQ (flushes, 3) << "no shell, nothing to write";
}

TEST_F (FrameControllerTest, TheStockOptionsButtonIsAskedForUntilItIsGone)
{
    juce::Component window;
    frames.hideStockOptionsButton (window);
    EXPECT_EQ (hideAttempts, juce::Array<juce::Component*> { &window });
    frames.hideStockOptionsButton (window);
    frames.hideStockOptionsButton (window);
    EXPECT_EQ (hideAttempts.size(), 2) << "gone after the second attempt";
}
