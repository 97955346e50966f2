// The JACK driver against a dummy server of the test's own. libjack cancels a client's threads
// wherever they are when the client deactivates, and when a client opens after the server died
// (it then closes the clients the dead server left): the device must have its callback out of
// every lock by then, so that no lock is left held for good.
#include "platform/JackDeviceType.h"

#include "support/AllocationCounter.h"
#include "support/CapturedAppLog.h"
#include "support/Instrumented.h"
#include "support/PrivateJackServer.h"
#include "support/TestWait.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace
{
/** A callback busy for most of each period, holding its lock through each block
    and through its stop, as a callback releasing its resources would. */
class SlowLockingCallback final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kBlockMs = 4; // of a 5.3 ms period: a close most likely lands inside
    static constexpr int kStopMs = 30;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        const juce::ScopedLock held (lock);
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
        ++blocks;
        juce::Thread::sleep (kBlockMs);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}

    void audioDeviceStopped() override
    {
        const juce::ScopedLock held (lock);
        stopsOffTheMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
        juce::Thread::sleep (kStopMs);
        ++stops;
    }

    /** Whether no thread holds the lock (one cancelled inside it would hold it for good). */
    bool lockIsFree()
    {
        if (! lock.tryEnter())
            return false;
        lock.exit();
        return true;
    }

    juce::CriticalSection lock;
    std::atomic<int> blocks { 0 };
    std::atomic<int> stops { 0 };
    std::atomic<int> stopsOffTheMessageThread { 0 };
};

struct JackDeviceRig
{
    JackDeviceRig()
    {
        manager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    }

    /** Only a failure waits it out: a starved, instrumented run took longer than 10 s. */
    static constexpr int kPlayWaitMs = Instrumented::scaledMs (30000);

    /** Opens the server's sound card with the callback running, and waits for a few blocks. */
    bool play()
    {
        if (! manager.initialise (0, 2, nullptr, false).isEmpty())
            return false;
        // Connections the server reports late restart the callback: waited for first.
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr || ! pumpMessagesUntil ([device]
                                                      { return device->getActiveOutputChannels().toInteger() == 0b11; },
                                                      kPlayWaitMs))
            return false;
        manager.addAudioCallback (&callback);
        const int from = callback.blocks.load();
        return pumpMessagesUntil ([&]
                                  { return callback.blocks.load() >= from + 3; },
                                  kPlayWaitMs);
    }

    juce::AudioDeviceManager manager;
    SlowLockingCallback callback;
};

enum class Ending
{
    closedWithTheServerUp,
    serverKilledThenAClientOpens
};

struct EndingCase
{
    const char* what;
    Ending ending;
    int repeats;
};
} // namespace

TEST (JackDeviceType, EveryEndLeavesTheCallbackOutOfItsLockAndStopsItOnTheMessageThread)
{
    PrivateJackServer server ("tonarium-device-end-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";

    const EndingCase cases[] {
        { "closed with the server up", Ending::closedWithTheServerUp, 20 },
        { "server killed, then a client opens", Ending::serverKilledThenAClientOpens, 8 },
    };

    for (const auto& c : cases)
    {
        for (int round = 0; round < c.repeats; ++round)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round + 1));
            JackDeviceRig rig;
            ASSERT_TRUE (rig.play());
            auto* device = rig.manager.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr);

            if (c.ending == Ending::closedWithTheServerUp)
            {
                rig.manager.closeAudioDevice();
            }
            else
            {
                server.kill();
                ASSERT_TRUE (pumpMessagesUntil ([device]
                                                { return ! device->isPlaying(); },
                                                10000));
                EXPECT_FALSE (device->isOpen());
                // libjack closes the client the dead server left, cancelling its threads.
                EXPECT_FALSE (PrivateJackServer::answers());
            }

            EXPECT_TRUE (rig.callback.lockIsFree());
            EXPECT_EQ (rig.callback.stops.load(), 1);
            EXPECT_EQ (rig.callback.stopsOffTheMessageThread.load(), 0);
            rig.manager.removeAudioCallback (&rig.callback);
            rig.manager.closeAudioDevice();

            if (c.ending == Ending::serverKilledThenAClientOpens)
                ASSERT_TRUE (server.start());
        }
    }
}

TEST (JackDeviceType, AChannelDisconnectedOutsideLeavesTheActiveSetAndRestartsTheCallback)
{
    PrivateJackServer server ("tonarium-device-ports-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    JackDeviceRig rig;
    ASSERT_TRUE (rig.play());
    auto* device = rig.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b11);
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:out_1 Tonarium:out_2");

    jack_status_t status {};
    auto* patchbay = jack_client_open (PrivateJackServer::clientName ("TonariumTestPatchbay").toRawUTF8(), JackNoStartServer, &status);
    ASSERT_NE (patchbay, nullptr);
    ASSERT_EQ (jack_disconnect (patchbay, "Tonarium:out_2", "system:playback_2"), 0);
    jack_client_close (patchbay);

    EXPECT_TRUE (pumpMessagesUntil ([device]
                                    { return device->getActiveOutputChannels().toInteger() == 0b01; },
                                    5000));
    EXPECT_EQ (rig.callback.stops.load(), 1) << "the callback was not restarted for the new channels";
    const int from = rig.callback.blocks.load();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return rig.callback.blocks.load() >= from + 3; },
                                    5000));
    rig.manager.removeAudioCallback (&rig.callback);
    rig.manager.closeAudioDevice();
}

// A device playing with nothing reported by the server starts no timer: JUCE's timer thread,
// which wakes for every timer of the process, wakes at its own idle pace (ten times a second, at
// most, when no timer runs) while 375 blocks pass, two seconds of the server's clock. A watch
// polling the device's flags at 20 a second woke it more than a hundred times in them.
TEST (JackDeviceType, ADevicePlayingAtRestWakesNoTimer)
{
    PrivateJackServer server ("tonarium-device-rest-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    JackDeviceRig rig;
    ASSERT_TRUE (rig.play());
    ASSERT_TRUE (runPostedMessages()); // what the open posted

    constexpr int kBlocks = 375;
    const auto before = threadWakeups ("JUCE Timer");
    const int from = rig.callback.blocks.load();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return rig.callback.blocks.load() >= from + kBlocks; },
                                    30000));
    const auto wakeups = threadWakeups ("JUCE Timer") - before;
    EXPECT_LE (wakeups, 30) << "JUCE's timer thread woke " << wakeups << " times in " << kBlocks << " blocks";
    rig.manager.removeAudioCallback (&rig.callback);
    rig.manager.closeAudioDevice();
}

namespace
{
/** Counts, on the process thread, what it allocates from one block to another: the device's own
    work around the callback (this callback allocates nothing). */
class AllocationWatchingCallback final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kFirstBlock = 20;
    static constexpr int kBlocksWatched = 200;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

        const int block = ++blocks;
        if (block == kFirstBlock)
            counting.emplace();
        if (block == kFirstBlock + kBlocksWatched)
        {
            allocations = (int) counting->count();
            counting.reset();
            done = true;
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
    std::atomic<int> allocations { -1 };
    std::atomic<bool> done { false };

private:
    std::optional<ScopedAllocationCount> counting; // the process thread's own
};
} // namespace

TEST (JackDeviceType, TheProcessThreadAllocatesNothingFromBlockToBlock)
{
    PrivateJackServer server ("tonarium-device-alloc-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    ASSERT_TRUE (manager.initialise (2, 2, nullptr, false).isEmpty());

    AllocationWatchingCallback callback;
    manager.addAudioCallback (&callback);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return callback.done.load(); },
                                    20000));
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
    EXPECT_EQ (callback.allocations.load(), 0);
}

namespace
{
/** Holds the process thread in one block for many periods, as a system that does not run it in
    time would, and counts the blocks. */
class OnceLateCallback final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kLateBlock = 40;
    static constexpr int kLatePeriods = 12;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
        if (++blocks == kLateBlock)
            juce::Thread::sleep ((int) (1000.0 * kLatePeriods * PrivateJackServer::kPeriod / PrivateJackServer::kRate));
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
};

/** The frames of the log's reports of cycles the server left the application out of. */
juce::int64 reportedSkippedFrames (const CapturedLog& log)
{
    juce::int64 frames = 0;
    for (const auto& line : log.lines())
        if (line.startsWith ("Audio: ") && line.contains (" of the JACK server's clock passed without a callback of the application"))
            frames += line.fromFirstOccurrenceOf ("Audio: ", false, false).getLargeIntValue();
    return frames;
}
} // namespace

// A process thread the server had to go on without (here held on purpose; on a loaded machine,
// not run in time) learns from the server's clock how many frames it missed, and the log says so
// in whole periods.
TEST (JackDeviceType, CyclesTheServerWentOnWithoutTheClientAreReportedInTheLog)
{
    PrivateJackServer server ("tonarium-device-late-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    CapturedAppLog log;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());

    OnceLateCallback callback;
    manager.addAudioCallback (&callback);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return callback.blocks.load() >= OnceLateCallback::kLateBlock / 2; },
                                    20000));
    // Before the late block: a server that went on without the client now and then on a loaded
    // machine is told, but never as many periods as the late block leaves out.
    const auto beforeLate = reportedSkippedFrames (log);

    // The late block's loss is told at the next xrun, or at the latest when the device closes.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return callback.blocks.load() >= OnceLateCallback::kLateBlock + 10; },
                                    20000));
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
    const auto skipped = reportedSkippedFrames (log) - beforeLate;
    EXPECT_EQ (skipped % PrivateJackServer::kPeriod, 0) << skipped << " frames are no whole number of periods";
    // The server waits two periods for a late client, then goes on without it.
    EXPECT_GE (skipped, (OnceLateCallback::kLatePeriods - 4) * PrivateJackServer::kPeriod);
    EXPECT_LE (skipped, (OnceLateCallback::kLatePeriods + 8) * PrivateJackServer::kPeriod);
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains (".0 periods of " + juce::String (PrivateJackServer::kPeriod)));
}

// A second instance's client is renamed by JACK ("Tonarium-01"): neither instance lists its own
// client or the other's as a device, while a client whose name merely starts alike is listed.
TEST (JackDeviceType, TheScanListsNoneOfTheApplicationsOwnClients)
{
    PrivateJackServer server ("tonarium-device-ports-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";

    std::vector<jack_client_t*> clients;
    for (const char* name : { JackDeviceType::kClientName, JackDeviceType::kClientName, "Tonarium-Live" })
    {
        jack_status_t status {};
        auto* client = jack_client_open (name, JackNoStartServer, &status);
        ASSERT_NE (client, nullptr);
        clients.push_back (client);
        ASSERT_NE (jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0), nullptr);
        ASSERT_NE (jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0), nullptr);
    }
    EXPECT_STREQ (jack_get_client_name (clients[1]), "Tonarium-01");

    JackDeviceType type;
    type.scanForDevices();
    EXPECT_EQ (type.getDeviceNames (true).joinIntoString (" "), "system Tonarium-Live");
    EXPECT_EQ (type.getDeviceNames (false).joinIntoString (" "), "system Tonarium-Live");

    for (auto* client : clients)
        jack_client_close (client);
}

// A server that holds as many ports as it may refuses some of the device's: their channels are
// not offered, the others play, and an open whose channels could none of them be connected fails.
TEST (JackDeviceType, PortsTheServerRefusesDropTheirChannels)
{
    // Room for two of the device's ports beside the dummy card's: its inputs, not its outputs.
    PrivateJackServer server ("tonarium-device-ports-test", PrivateJackServer::kPeriod, 7);
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    JackDeviceType type;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getInputChannelNames().joinIntoString (" "), "capture_1 capture_2");
    EXPECT_TRUE (device->getOutputChannelNames().isEmpty());

    EXPECT_TRUE (device->open (0, 0b11, PrivateJackServer::kRate, PrivateJackServer::kPeriod).isNotEmpty());
    EXPECT_FALSE (device->isOpen());

    EXPECT_TRUE (device->open (0b11, 0, PrivateJackServer::kRate, PrivateJackServer::kPeriod).isEmpty());
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b11);
    device->close();
}

namespace
{
/** Notes the block size each start prepared for, and every block larger than that. */
class BlockSizeWatchingCallback final : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
        if (numSamples > prepared.load())
            ++oversized;
        lastBlock = numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        prepared = device->getCurrentBufferSizeSamples();
        ++starts;
    }

    void audioDeviceStopped() override {}

    std::atomic<int> prepared { 0 }, lastBlock { 0 }, starts { 0 }, oversized { 0 };
};
} // namespace

// A server whose period changes while the device plays: the callback is restarted for the new
// size and never handed a block larger than it prepared for.
TEST (JackDeviceType, APeriodChangedAtRunTimeRestartsTheCallbackForIt)
{
    PrivateJackServer server ("tonarium-device-ports-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    BlockSizeWatchingCallback callback;
    manager.addAudioCallback (&callback);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return callback.lastBlock.load() == PrivateJackServer::kPeriod; },
                                    10000));

    jack_status_t status {};
    auto* control = jack_client_open (PrivateJackServer::clientName ("TonariumTestControl").toRawUTF8(), JackNoStartServer, &status);
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (jack_set_buffer_size (control, 4 * PrivateJackServer::kPeriod), 0);
    jack_client_close (control);

    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return callback.prepared.load() == 4 * PrivateJackServer::kPeriod
                                             && callback.lastBlock.load() == 4 * PrivateJackServer::kPeriod; },
                                    10000))
        << "prepared for " << callback.prepared.load() << ", last block " << callback.lastBlock.load();
    EXPECT_EQ (callback.oversized.load(), 0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 4 * PrivateJackServer::kPeriod);
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
}

namespace
{
/** Counts the type's notices of changed channels, and those that came off the message thread. */
struct ChannelNoticeCounter final : public juce::AudioIODeviceType::Listener
{
    void audioDeviceListChanged() override
    {
        ++notices;
        offTheMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
    }

    std::atomic<int> notices { 0 }, offTheMessageThread { 0 };
};
} // namespace

// Opened on a worker while the message thread runs, as the application opens it: the device
// plays, and the type's listeners hear of changed channels on the message thread only.
TEST (JackDeviceType, ADeviceOpenedOnAWorkerTellsItsListenersOnTheMessageThread)
{
    PrivateJackServer server ("tonarium-device-ports-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";
    juce::AudioDeviceManager manager;
    auto type = std::make_unique<JackDeviceType>();
    ChannelNoticeCounter counter;
    type->addListener (&counter);
    auto* jack = type.get();
    manager.addAudioDeviceType (std::move (type));

    auto opening = std::async (std::launch::async, [&]
                               { return manager.initialise (0, 2, nullptr, false); });
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return opening.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                    20000));
    ASSERT_TRUE (opening.get().isEmpty());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());

    jack_status_t status {};
    auto* patchbay = jack_client_open (PrivateJackServer::clientName ("TonariumTestPatchbay").toRawUTF8(), JackNoStartServer, &status);
    ASSERT_NE (patchbay, nullptr);
    ASSERT_EQ (jack_disconnect (patchbay, "Tonarium:out_2", "system:playback_2"), 0);
    jack_client_close (patchbay);

    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return device->getActiveOutputChannels().toInteger() == 0b01 && counter.notices.load() > 0; },
                                    5000));
    EXPECT_EQ (counter.offTheMessageThread.load(), 0);
    manager.closeAudioDevice();
    jack->removeListener (&counter);
}
