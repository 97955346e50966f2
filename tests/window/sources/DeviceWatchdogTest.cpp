#include "window/sources/DeviceWatchdog.h"

#include "base/TonariumLog.h"

#include "support/CapturedLog.h"
#include "support/FakeAudioDevices.h"

#include <gtest/gtest.h>

namespace
{
/** The shell's device manager on the fake sound system, with a callback that counts blocks as the
    processor does and the device starts it sees. */
class DeviceWatchdogTest : public ::testing::Test
{
protected:
    struct Counter final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override {}

        int blocks = 0;
        int starts = 0;
    };

    void SetUp() override
    {
        manager.addAudioDeviceType (devices.makeType());
        ASSERT_TRUE (manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr).isEmpty());
        manager.addAudioCallback (&counter);
        ASSERT_EQ (counter.starts, 1);
    }

    void TearDown() override { manager.removeAudioCallback (&counter); }

    void deliverBlock()
    {
        ASSERT_NE (devices.current, nullptr);
        devices.current->deliver (nullptr, 0, 256);
    }

    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
    Counter counter;
    DeviceWatchdog watchdog;
    // The log opens before the capture, so that its opening cannot replace the capture.
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
} // namespace

TEST_F (DeviceWatchdogTest, AStalledDeviceIsReopenedAtMostThreeTimesAtAnyFrameRate)
{
    struct Case
    {
        const char* name;
        double frameSeconds;
    };
    const Case cases[] { { "60 Hz", 1.0 / 60.0 }, { "144 Hz", 1.0 / 144.0 }, { "30 Hz", 1.0 / 30.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        counter.starts = 0;
        deliverBlock();
        watchdog.check (counter.blocks, c.frameSeconds * 60.0, DeviceWatchdog::TakeRecording::no, &manager);
        ASSERT_EQ (watchdog.deviceReopenAttempts, 0);

        // The device stops delivering: ten seconds of frames.
        std::vector<double> reopenedAt;
        const auto frames = (int) (10.0 / c.frameSeconds);
        for (int f = 1; f <= frames; ++f)
            if (watchdog.check (counter.blocks, c.frameSeconds * 60.0, DeviceWatchdog::TakeRecording::no, &manager))
                reopenedAt.push_back (f * c.frameSeconds);

        ASSERT_EQ (reopenedAt.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (reopenedAt[i], 0.8 * (double) (i + 1), c.frameSeconds + 1e-9);
        EXPECT_EQ (counter.starts, 3) << "each reopen restarts the device";
        EXPECT_EQ (watchdog.deviceReopenAttempts, 3);

        // Blocks flow again: the count starts over, and a later stall gets three more tries.
        deliverBlock();
        watchdog.check (counter.blocks, c.frameSeconds * 60.0, DeviceWatchdog::TakeRecording::no, &manager);
        EXPECT_EQ (watchdog.deviceReopenAttempts, 0);
        EXPECT_EQ (watchdog.stallUnits, 0.0);
    }

    EXPECT_TRUE (log.contains ("Audio: callback is not advancing -- forcing a device close+reopen (attempt 1/3)"));
    EXPECT_TRUE (log.contains ("Audio: callback is not advancing -- forcing a device close+reopen (attempt 3/3)"));
    EXPECT_FALSE (log.contains ("Audio: callback is not advancing -- forcing a device close+reopen (attempt 4/3)"));
}

TEST_F (DeviceWatchdogTest, ATakeInProgressOrAMissingShellChangesWhatAStallDoes)
{
    struct Case
    {
        const char* name;
        DeviceWatchdog::TakeRecording take;
        bool withManager;
        int expectedReopens;
        int expectedStarts;
    };
    const Case cases[] {
        { "a take blocks every reopen", DeviceWatchdog::TakeRecording::yes, true, 0, 0 },
        { "without the shell the attempts are counted and logged", DeviceWatchdog::TakeRecording::no, false, 3, 0 },
        { "with the shell the device restarts", DeviceWatchdog::TakeRecording::no, true, 3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        watchdog = DeviceWatchdog();
        counter.starts = 0;
        const auto logged = log.lines().size();
        int reopens = 0;
        for (int f = 0; f < 600; ++f)
            reopens += watchdog.check (counter.blocks, 1.0, c.take, c.withManager ? &manager : nullptr) ? 1 : 0;
        EXPECT_EQ (reopens, c.expectedReopens);
        EXPECT_EQ (counter.starts, c.expectedStarts);
        EXPECT_EQ (log.lines().size() - logged, c.expectedReopens);
    }
}

TEST_F (DeviceWatchdogTest, AResetForgetsTheStallAndTheAttempts)
{
    for (int f = 0; f < 100; ++f)
        watchdog.check (counter.blocks, 1.0, DeviceWatchdog::TakeRecording::no, nullptr);
    ASSERT_EQ (watchdog.deviceReopenAttempts, 2);

    watchdog.reset();
    EXPECT_EQ (watchdog.stallUnits, 0.0);
    EXPECT_EQ (watchdog.deviceReopenAttempts, 0);

    int reopens = 0;
    for (int f = 0; f < 47; ++f)
        reopens += watchdog.check (counter.blocks, 1.0, DeviceWatchdog::TakeRecording::no, nullptr) ? 1 : 0;
    EXPECT_EQ (reopens, 0) << "the next reopen needs a whole period again";
    EXPECT_TRUE (watchdog.check (counter.blocks, 1.0, DeviceWatchdog::TakeRecording::no, nullptr));
}
