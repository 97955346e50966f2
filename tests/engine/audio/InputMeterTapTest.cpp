/*
 * Tests the input's path from an audio device to the mixer's input slot, with fake devices in the
 * tap's own device manager. start() opens a device by name, deliverBlock() plays a block through
 * its callback, and drainSlot() takes out what arrived. A restart of the slot waits for the
 * reading side, so tests that look for one call takeUpRestart() themselves before they check the
 * fill.
 */
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/SourceMixer.h"
#include "support/AllocationCounter.h"

#include "platform/AudioThreadPriority.h"
#include "support/FakeAudioDevices.h"
#include "support/SourceMixerProbe.h"
#include "support/ThreadScheduling.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct TapFixture
{
    TapFixture()
    {
        mixer.prepare (48000.0, 256);
        // The fake type has to be there before start(), which looks for the named device among the
        // manager's types.
        tap.deviceManager.addAudioDeviceType (devices.makeType());
    }

    /** Delivers one block with distinct ramps on the two input channels. */
    void deliverBlock (int numSamples)
    {
        left.resize ((size_t) numSamples);
        right.resize ((size_t) numSamples);
        // Two ranges that stay apart, so a swapped or mixed channel shows: in a block of 256, left
        // runs from 0 to 255 and right from 1000 to 1255. Both stay in the fixture for comparison
        // with the drained samples.
        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = (float) i;
            right[(size_t) i] = 1000.0f + (float) i;
        }
        const float* inputs[] { left.data(), right.data() };
        devices.current->deliver (inputs, 2, numSamples);
    }

    // Consumes exactly what it peeked, so the next call returns only blocks delivered since. An
    // empty slot gives two empty vectors.
    std::pair<std::vector<float>, std::vector<float>> drainSlot()
    {
        auto& slot = SourceMixerProbe::slot (mixer, SourceMixer::kInputSource);
        std::vector<float> outLeft ((size_t) slot.capacity), outRight ((size_t) slot.capacity);
        const int n = slot.peek (outLeft.data(), outRight.data(), slot.capacity);
        slot.consume (n);
        outLeft.resize ((size_t) n);
        outRight.resize ((size_t) n);
        return { outLeft, outRight };
    }

    FakeAudioDevices devices; // outlives the tap's device manager
    SourceMixer mixer;
    InputMeterTap tap { mixer, SourceMixer::kInputSource };
    std::vector<float> left, right;
};
} // namespace

TEST (InputMeterTap, OpensTheNamedDeviceAndTakesItsRateAndLatency)
{
    TapFixture f;
    ASSERT_TRUE (f.tap.start ("USB Interface"));

    EXPECT_TRUE (f.tap.running.load());
    EXPECT_EQ (f.tap.deviceName, "USB Interface");
    EXPECT_EQ (f.tap.openManager, &f.tap.deviceManager);
    ASSERT_NE (f.devices.current, nullptr);
    EXPECT_EQ (f.devices.current->getName(), "USB Interface");
    // Compared with what the open device reports, not with a fixed number, so the test holds for
    // whichever rate the fake opens at.
    EXPECT_EQ (f.tap.sampleRate.load(), f.devices.current->getCurrentSampleRate());
    EXPECT_EQ (f.tap.inputLatency.load(), FakeAudioDevices::Device::kInputLatency);
    EXPECT_TRUE (f.tap.lastError.isEmpty());
}

TEST (InputMeterTap, MonoPushesChannelZeroIntoBothSides)
{
    TapFixture f;
    ASSERT_TRUE (f.tap.start ({})); // the system default: the type's first device
    EXPECT_EQ (f.devices.current->getName(), "Built-in Microphone");

    // mono was not touched, so this block also checks that the tap starts out in mono: both sides
    // must equal the left ramp.
    f.deliverBlock (256);
    const auto [monoLeft, monoRight] = f.drainSlot();
    EXPECT_EQ (monoLeft, f.left);
    EXPECT_EQ (monoRight, f.left);
    EXPECT_EQ (f.mixer.published (SourceMixer::kInputSource).sampleRate.load(), f.tap.sampleRate.load());

    // Takes effect at the next block, with no restart. The earlier block is already drained, so
    // the slot holds only these 128 stereo samples.
    f.tap.mono = false;
    f.deliverBlock (128);
    const auto [stereoLeft, stereoRight] = f.drainSlot();
    EXPECT_EQ (stereoLeft, f.left);
    EXPECT_EQ (stereoRight, f.right);
}

// The device's thread, which a loaded machine would hold back past the source's cushion, runs
// real-time from its first callback, where the system lets it.
TEST (InputMeterTap, TheCaptureThreadRunsRealTimeFromItsFirstCallback)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    TapFixture f;
    ASSERT_TRUE (f.tap.start ({}));
    ThreadScheduling before, after;
    // A thread of its own, because the callback changes the scheduling of whichever thread runs
    // it, and that must not be the test runner's. before and after are read only once it has been
    // joined.
    std::thread device ([&]
                        {
        before = ThreadScheduling::ofThisThread();
        f.deliverBlock (256);
        after = ThreadScheduling::ofThisThread(); });
    device.join();

    EXPECT_EQ (before.policy, SCHED_OTHER);
    EXPECT_EQ (after.policy, SCHED_FIFO);
    EXPECT_EQ (after.priority, AudioThreadPriority::kPriority);
    EXPECT_FALSE (f.drainSlot().first.empty()) << "and the block arrived";
}

TEST (InputMeterTap, StartingTheSameDeviceAgainKeepsItRunning)
{
    TapFixture f;
    ASSERT_TRUE (f.tap.start ("USB Interface"));
    auto* device = f.devices.current;
    // These 100 samples are the marker: a restarted slot would lose them.
    f.deliverBlock (100);

    // The audio thread carries out a restart at its next read.
    auto& slot = SourceMixerProbe::slot (f.mixer, SourceMixer::kInputSource);
    ASSERT_TRUE (f.tap.start ("USB Interface"));
    EXPECT_EQ (f.devices.current, device); // not reopened
    // Carries out any restart that was asked for. Without this call the fill would still read 100
    // even if start() had requested one, and the check would prove nothing.
    slot.takeUpRestart();
    EXPECT_EQ (slot.fill(), 100); // slot not restarted

    // Another device: the first is closed, the slot emptied for the new producer.
    ASSERT_TRUE (f.tap.start ("Built-in Microphone"));
    EXPECT_EQ (f.devices.current->getName(), "Built-in Microphone");
    slot.takeUpRestart();
    EXPECT_EQ (slot.fill(), 0);
}

TEST (InputMeterTap, FailedOpenKeepsTheErrorAndLeavesNothingOpen)
{
    TapFixture f;
    // Keyed by device name, so only opening this device fails.
    f.devices.openErrors["USB Interface"] = "Device busy";

    EXPECT_FALSE (f.tap.start ("USB Interface"));
    EXPECT_EQ (f.tap.lastError, "Device busy");
    EXPECT_FALSE (f.tap.running.load());
    EXPECT_EQ (f.tap.deviceManager.getCurrentAudioDevice(), nullptr);

    // A type that offers nothing: the open reports no error, but no device is open.
    f.devices.inputNames.clear();
    // A new tap whose manager gets a type made after the names were cleared, so it finds no device
    // at all. The message expected below is the tap's own, since the open gave none.
    InputMeterTap empty { f.mixer, SourceMixer::kInputSource };
    empty.deviceManager.addAudioDeviceType (f.devices.makeType());
    EXPECT_FALSE (empty.start ({}));
    EXPECT_EQ (empty.lastError, "the device opened but reported no audio device");
}

TEST (InputMeterTap, StopClosesTheDeviceAndIsSafeTwice)
{
    TapFixture f;
    ASSERT_TRUE (f.tap.start ({}));
    f.tap.stop();
    // The second call finds nothing open and must leave the same state.
    f.tap.stop();

    EXPECT_FALSE (f.tap.running.load());
    EXPECT_EQ (f.tap.openManager, nullptr);
    EXPECT_TRUE (f.tap.deviceName.isEmpty());
    // Shows that the fake device itself is gone, not only that the tap has cleared its own fields.
    EXPECT_EQ (f.devices.current, nullptr);
}

TEST (InputMeterTap, DeviceCallbackAllocatesNothing)
{
    TapFixture f;
    ASSERT_TRUE (f.tap.start ({}));
    // A first block before counting, so work done only at the first callback stays out of the
    // count. It also sizes the two ramps to the 256 samples that the loop below reads.
    f.deliverBlock (256);
    f.drainSlot();

    const float* inputs[] { f.left.data(), f.right.data() };
    auto& slot = SourceMixerProbe::slot (f.mixer, SourceMixer::kInputSource);

    ScopedAllocationCount allocations;
    for (int block = 0; block < 200; ++block)
    {
        // Called directly, without the fixture's helpers, whose vectors would add allocations of
        // their own.
        f.tap.audioDeviceIOCallbackWithContext (inputs, 2, nullptr, 0, 256, {});
        // Makes room for the next block: 200 blocks of 256 are 51200 samples, more than a second
        // at 48 kHz, that would otherwise pile up in the slot.
        slot.consume (256);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
