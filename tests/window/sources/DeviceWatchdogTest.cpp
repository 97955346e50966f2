#include "window/sources/DeviceWatchdog.h"

#include "base/TonariumLog.h"

#include "support/CapturedLog.h"
#include "support/FakeAudioDevices.h"

#include <gtest/gtest.h>

#include <cmath>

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
        devices.current->deliver (nullptr, 0, FakeAudioDevices::Device::kBufferSize);
    }

    /** One frame of frameSeconds; true when the watchdog forced a reopen. */
    bool frame (double frameSeconds, DeviceWatchdog::TakeRecording take = DeviceWatchdog::TakeRecording::no, bool withManager = true)
    {
        return watchdog.check ({ counter.blocks, counter.starts }, frameSeconds * 60.0, take, withManager ? &manager : nullptr);
    }

    /** Frames of frameSeconds for `seconds`, the device delivering nothing: when each forced
        reopen came, in seconds from the first of them. */
    std::vector<double> reopensOver (double seconds, double frameSeconds)
    {
        std::vector<double> at;
        const auto frames = (int) std::lround (seconds / frameSeconds);
        for (int f = 1; f <= frames; ++f)
            if (frame (frameSeconds))
                at.push_back (f * frameSeconds);
        return at;
    }

    /** The device runs: a frame sees its start, the next its buffer filled at once, then blocks
        flow at the device's pace for a few frames. */
    void runDevice (double frameSeconds)
    {
        frame (frameSeconds);
        for (int b = 0; b <= DeviceWatchdog::fillingBlocks (&manager); ++b)
            deliverBlock();
        for (int f = 0; f < 5; ++f)
        {
            deliverBlock();
            frame (frameSeconds);
        }
        ASSERT_EQ (watchdog.deviceReopenAttempts, 0);
    }

    enum class Xrun
    {
        unseen, // the device does not say
        counted
    };

    /** The device renews its stream as ALSA's device to a sound server does after an underrun:
        it stands still for standstillSeconds, runs `burst` blocks at once, then waits for the new
        stream's first pull, pullSeconds after the burst (never when negative), and runs on. The
        frames of `seconds` from the start of the standstill; when each forced reopen came. */
    std::vector<double> renewStream (double frameSeconds, double standstillSeconds, int burst, double pullSeconds, double seconds, Xrun xrun = Xrun::unseen)
    {
        std::vector<double> at;
        const auto frames = (int) std::lround (seconds / frameSeconds);
        auto burstDue = true;
        for (int f = 1; f <= frames; ++f)
        {
            const auto t = f * frameSeconds;
            if (burstDue && t > standstillSeconds)
            {
                if (xrun == Xrun::counted)
                    ++devices.xruns;
                for (int b = 0; b < burst; ++b)
                    deliverBlock();
                burstDue = false;
            }
            else if (! burstDue && pullSeconds >= 0.0 && t > standstillSeconds + pullSeconds)
            {
                deliverBlock();
            }
            if (frame (frameSeconds))
                at.push_back (t);
        }
        return at;
    }

    /** A new watchdog over the device restarted at this latency, which then runs. */
    void runAfresh (int latencySamples, double frameSeconds)
    {
        devices.outputLatency = latencySamples;
        watchdog = DeviceWatchdog();
        restartDevice();
        runDevice (frameSeconds);
    }

    /** The device restarted as the shell restarts it when the user picks it again. */
    void restartDevice()
    {
        manager.closeAudioDevice();
        manager.restartLastAudioDevice();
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

constexpr double k60Hz = 1.0 / 60.0;

TEST_F (DeviceWatchdogTest, ARunningDeviceThatStopsIsReopenedAfterWellUnderASecondAtAnyFrameRateWhateverItsLatency)
{
    struct Case
    {
        const char* name;
        double frameSeconds;
        int latencySamples;
    };
    const Case cases[] {
        { "60 Hz", 1.0 / 60.0, 0 },
        { "144 Hz", 1.0 / 144.0, 0 },
        { "30 Hz", 1.0 / 30.0, 0 },
        { "60 Hz, a device of 2 s latency", 1.0 / 60.0, 96000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runAfresh (c.latencySamples, c.frameSeconds);
        const auto startsBefore = counter.starts;

        // The device stops delivering: the first reopen comes 0.8 s after its last block; each
        // reopened device, which never calls back, then waits as long as a new one does.
        const auto firstWait = DeviceWatchdog::firstCallbackUnits (&manager) / 60.0;
        const auto reopenedAt = reopensOver (0.8 + 2.0 * firstWait + 5.0, c.frameSeconds);
        ASSERT_EQ (reopenedAt.size(), 3u);
        EXPECT_NEAR (reopenedAt[0], 0.8, c.frameSeconds + 1e-9);
        for (size_t i = 1; i < 3; ++i)
            EXPECT_NEAR (reopenedAt[i] - reopenedAt[i - 1], firstWait, 2 * c.frameSeconds + 1e-9);
        EXPECT_EQ (counter.starts - startsBefore, 3) << "each reopen restarts the device";
        EXPECT_EQ (watchdog.deviceReopenAttempts, 3);

        // Blocks flow again: the count starts over, and a later stall gets three more tries.
        runDevice (c.frameSeconds);
        EXPECT_EQ (watchdog.deviceReopenAttempts, 0);
        EXPECT_EQ (watchdog.stallUnits, 0.0);
    }

    // Each line says how far the device got: the reopened ones never called back.
    const auto caseCount = (int) std::size (cases);
    EXPECT_EQ (log.countContaining ("Audio: callback is not advancing -- forcing a device close+reopen (attempt 1/3; "), caseCount);
    EXPECT_EQ (log.countContaining ("Audio: callback is not advancing -- forcing a device close+reopen (attempt 3/3; 0 blocks since the device started, "), caseCount);
    EXPECT_EQ (log.countContaining ("(attempt 4/3"), 0);
}

TEST_F (DeviceWatchdogTest, ANewDeviceWaitsForItsFirstCallbackAsLongAsItsLatencySaysAndAtLeastThreeSeconds)
{
    // The fake's blocks are 256 samples at 48 kHz.
    struct Case
    {
        const char* name;
        int latencySamples;
        int blocksAtOnce; // as it starts, before it waits for its first pull
        double expectedSeconds;
    };
    const Case cases[] {
        { "no latency", 0, 0, 3.0 },
        { "a short buffer filled at once", 768, 3, 3.0 },
        { "a short buffer and the block after it at once", 768, 4, 3.0 },
        { "2 s behind a sound server", 96000, 0, 3.0 },
        { "three seconds less a block", 143744, 562, 3.0 },
        { "4 s behind a sound server", 192000, 0, (192000 + 256) / 48000.0 },
        { "4 s, filled at once", 192000, 750, (192000 + 256) / 48000.0 },
        { "4 s and a block, at once", 192000, 751, (192000 + 256) / 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        devices.outputLatency = c.latencySamples;
        watchdog = DeviceWatchdog();
        runDevice (k60Hz);
        restartDevice();
        EXPECT_NEAR (DeviceWatchdog::firstCallbackUnits (&manager) / 60.0, c.expectedSeconds, 1e-9);

        // The frame that sees the start, then the frames of the wait.
        ASSERT_FALSE (frame (k60Hz));
        for (int b = 0; b < c.blocksAtOnce; ++b)
            deliverBlock();
        const auto reopenedAt = reopensOver (c.expectedSeconds + 0.5, k60Hz);
        ASSERT_FALSE (reopenedAt.empty()) << "a device that never calls back is stalled";
        EXPECT_NEAR (reopenedAt.front() + k60Hz, c.expectedSeconds, k60Hz + 1e-9);
    }

    // Without the shell nothing says the latency: the floor.
    EXPECT_DOUBLE_EQ (DeviceWatchdog::firstCallbackUnits (nullptr), 180.0);
}

TEST_F (DeviceWatchdogTest, EachStartOfTheDeviceBeginsItsWaitAfresh)
{
    runDevice (k60Hz);

    // The device stops for 0.7 s, then another start (the user's choice of a device): the stall
    // of the one before does not count against the new one, which gets its whole wait.
    EXPECT_TRUE (reopensOver (0.7, k60Hz).empty());
    restartDevice();
    const auto reopenedAt = reopensOver (7.0, k60Hz);
    ASSERT_EQ (reopenedAt.size(), 2u);
    EXPECT_NEAR (reopenedAt[0], 3.0, k60Hz + 1e-9) << "three seconds from the start, not 0.8 s from the last block";
    EXPECT_NEAR (reopenedAt[1], 6.0, 2 * k60Hz + 1e-9) << "the reopened device waits its whole wait again";

    // The device the second reopen started calls back after a second more: the log tells the
    // wait of that start, not of the first.
    runDevice (k60Hz);
    EXPECT_EQ (log.countContaining ("audio: the device called back "), 2);
    EXPECT_EQ (log.countContaining ("audio: the device called back 1.03 s after it started"), 1);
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
            reopens += frame (k60Hz, c.take, c.withManager) ? 1 : 0;
        EXPECT_EQ (reopens, c.expectedReopens);
        EXPECT_EQ (counter.starts, c.expectedStarts);
        EXPECT_EQ (log.lines().size() - logged, c.expectedReopens);
    }
}

TEST_F (DeviceWatchdogTest, AResetForgetsTheStallAndTheAttempts)
{
    runDevice (k60Hz);
    for (int f = 0; f < 360; ++f)
        frame (k60Hz, DeviceWatchdog::TakeRecording::no, false);
    ASSERT_EQ (watchdog.deviceReopenAttempts, 2);

    watchdog.reset();
    EXPECT_EQ (watchdog.stallUnits, 0.0);
    EXPECT_EQ (watchdog.deviceReopenAttempts, 0);

    int reopens = 0;
    for (int f = 0; f < 179; ++f)
        reopens += frame (k60Hz, DeviceWatchdog::TakeRecording::no, false) ? 1 : 0;
    EXPECT_EQ (reopens, 0) << "the next reopen needs a whole wait again";
    EXPECT_TRUE (frame (k60Hz, DeviceWatchdog::TakeRecording::no, false));
}

TEST_F (DeviceWatchdogTest, AStreamTheDeviceRenewedGetsTheWaitOfANewOneAndARealStallIsStillReopened)
{
    // The fake's blocks are 256 samples at 48 kHz; a buffer holds its latency and one block.
    struct Case
    {
        const char* name;
        double frameSeconds;
        int latencySamples;
        double standstillSeconds; // before the burst
        int burstBeyondBuffer;    // blocks of the burst beyond the buffer's
        double pullSeconds;       // after the burst; negative: never
        Xrun xrun;
        double expectedReopenSeconds; // from the standstill's start; negative: none
    };
    constexpr auto unseen = Xrun::unseen;
    constexpr auto counted = Xrun::counted;
    constexpr double burstAt = 0.3 + 1.0 / 60.0; // the frame after a standstill of 0.3 s
    const Case cases[] {
        { "pulled 2 s after the renewal", 1.0 / 60.0, 768, 0.3, 0, 2.0, unseen, -1.0 },
        { "pulled 2 s after, behind a 2 s latency", 1.0 / 60.0, 96000, 0.3, 0, 2.0, unseen, -1.0 },
        { "pulled 2.5 s after, at 144 Hz", 1.0 / 144.0, 768, 0.08, 0, 2.5, unseen, -1.0 },
        { "never pulled: the wait of a new device, from the renewal", 1.0 / 60.0, 768, 0.3, 0, -1.0, unseen, burstAt + 3.0 },
        { "never pulled, behind a 4 s latency", 1.0 / 60.0, 192000, 0.3, 0, -1.0, unseen, burstAt + (192000 + 256) / 48000.0 },
        { "a standstill just long enough", 1.0 / 60.0, 768, 2.0 / 60.0, 0, -1.0, unseen, 3.0 / 60.0 + 3.0 },
        { "a standstill as short as a running device's: a stall", 1.0 / 60.0, 768, 1.0 / 60.0, 0, -1.0, unseen, 2.0 / 60.0 + 0.8 },
        { "more than a buffer at once: it ran, then stalled", 1.0 / 60.0, 768, 0.3, 1, -1.0, unseen, burstAt + 0.8 },
        { "more than a buffer at once, behind a 2 s latency", 1.0 / 60.0, 96000, 0.3, 1, -1.0, unseen, burstAt + 0.8 },
        { "an xrun counted, the standstill unseen in a long frame", 1.0 / 60.0, 768, 0.0, 0, 2.0, counted, -1.0 },
        { "an xrun counted with more than a buffer at once", 1.0 / 60.0, 768, 0.0, 3, 2.0, counted, -1.0 },
        { "an xrun counted, never pulled", 1.0 / 60.0, 768, 0.0, 0, -1.0, counted, 1.0 / 60.0 + 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runAfresh (c.latencySamples, c.frameSeconds);
        const auto startsBefore = counter.starts;
        const auto renewedBefore = log.countContaining ("s after it renewed its stream");

        const auto burst = DeviceWatchdog::fillingBlocks (&manager) + 1 + c.burstBeyondBuffer;
        const auto reopenedAt = renewStream (c.frameSeconds, c.standstillSeconds, burst, c.pullSeconds, 6.0, c.xrun);
        if (c.expectedReopenSeconds < 0.0)
        {
            EXPECT_TRUE (reopenedAt.empty()) << "first reopen after " << reopenedAt.front() << " s";
            EXPECT_EQ (counter.starts, startsBefore);
            EXPECT_EQ (watchdog.deviceReopenAttempts, 0);
            EXPECT_EQ (log.countContaining ("s after it renewed its stream") - renewedBefore, 1);
        }
        else
        {
            ASSERT_FALSE (reopenedAt.empty());
            EXPECT_NEAR (reopenedAt.front(), c.expectedReopenSeconds, c.frameSeconds + 1e-9);
            EXPECT_EQ (counter.starts - startsBefore, (int) reopenedAt.size());
        }
    }

    // A reopen of a renewed stream says how far it got since: the blocks after a standstill, or
    // none after the frame it counted an xrun in.
    EXPECT_EQ (log.countContaining ("fill its buffer; 4 since it renewed its stream)"), 2);
    EXPECT_EQ (log.countContaining ("fill its buffer; 0 since it renewed its stream)"), 1);
}

TEST_F (DeviceWatchdogTest, HoldUpsOfTheServerOneAfterAnotherNeverStartAChainOfReopens)
{
    devices.outputLatency = 768;
    runDevice (k60Hz);
    const auto startsBefore = counter.starts;

    // Four hold-ups 10 s apart, each renewing the stream, whose first pull takes nearly 2 s;
    // between them the device runs. Some the device counts as xruns, some it does not.
    const auto burst = DeviceWatchdog::fillingBlocks (&manager) + 1;
    for (const auto xrun : { Xrun::unseen, Xrun::counted, Xrun::unseen, Xrun::counted })
    {
        SCOPED_TRACE (xrun == Xrun::counted ? "counted" : "unseen");
        EXPECT_TRUE (renewStream (k60Hz, 0.41, burst, 1.95, 10.0, xrun).empty());
    }
    EXPECT_EQ (counter.starts, startsBefore);
    EXPECT_EQ (log.countContaining ("forcing a device close+reopen"), 0);
    EXPECT_EQ (log.countContaining ("audio: the device called back 1.95 s after it renewed its stream"), 4);

    // Then the server stops for good: a running device that stops is reopened as ever.
    const auto reopenedAt = reopensOver (1.0, k60Hz);
    ASSERT_EQ (reopenedAt.size(), 1u);
    EXPECT_NEAR (reopenedAt[0], 0.8, k60Hz + 1e-9);
}
