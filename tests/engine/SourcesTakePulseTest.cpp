// The audio input and the desktop audio on the ALSA device that plays through a sound server, end
// to end: a private PulseAudio daemon whose null output carries a steady tone from a client of the
// test's own; the application plays through ALSA's bridge to that server, its input records the
// server's default source (the output's monitor) and its desktop audio the same monitor. Both
// are sources with a clock of their own, and here it is the server's one clock: a take of both
// must hold the tone at its pitch, second by second, without a gap, but where a witness shows the
// machine holding back what the application cannot mend: a client recording the same monitor
// beside the application shows the server holding the monitor back, and the kernel's own figures
// show a real-time thread of the application's or the server's kept from a core. A device that
// stands still where neither was held back fails the test. A test that cannot start the server fails.
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"

#include "platform/AlsaDeviceType.h"
#include "platform/AudioThreadPriority.h"
#include "support/FakeMidiPorts.h"
#include "support/HeldBackThreads.h"
#include "support/PlayBlocks.h"
#include "support/PrivateSoundServer.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/ShellProcessor.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kToneHz = 440.0;
constexpr float kToneGain = 0.25f;
constexpr double kHeldBackMs = 50.0;     // longer than the device's own two blocks of buffer
constexpr double kStallCauseMs = 1000.0; // how long before a stall what held it back may lie

/** Plays a steady sine into the server's null output until it goes; pa_simple_write blocks, so
    the thread sleeps while the server's buffer is full. The server holds half a second of it and
    starts playing only when that is full, and the client's threads run real-time where the system
    lets them (at normal priority a loaded machine held them back for over a second, and the
    monitor carried silence that the take was blamed for): a gap in the take is not the tone's. */
class ToneClient
{
public:
    ToneClient()
    {
        // The client library's thread, and the player, run as their maker does.
        const AudioThreadPriority::ScopedRaise raise;
        const pa_sample_spec format { PA_SAMPLE_FLOAT32LE, (uint32_t) PrivateSoundServer::kRate, 2 };
        int error = 0;
        const auto halfSecond = (uint32_t) (PrivateSoundServer::kRate / 2 * 2 * (int) sizeof (float));
        const pa_buffer_attr buffer { (uint32_t) -1, halfSecond, halfSecond, (uint32_t) -1, (uint32_t) -1 };
        stream = pa_simple_new (nullptr, "Tonarium test tone", PA_STREAM_PLAYBACK, "tonarium_test", "tone", &format, nullptr, &buffer, &error);
        if (stream == nullptr)
        {
            problem = pa_strerror (error);
            return;
        }
        player = std::thread ([this]
                              {
            std::vector<float> chunk (2 * 4800);
            std::int64_t n = 0;
            int writeError = 0;
            while (! done.load())
            {
                for (size_t i = 0; i < chunk.size() / 2; ++i, ++n)
                    chunk[2 * i] = chunk[2 * i + 1] = kToneGain * (float) std::sin (juce::MathConstants<double>::twoPi * kToneHz * (double) n / PrivateSoundServer::kRate);
                if (pa_simple_write (stream, chunk.data(), chunk.size() * sizeof (float), &writeError) < 0)
                    break;
            } });
    }

    ~ToneClient()
    {
        done = true;
        if (player.joinable())
            player.join();
        if (stream != nullptr)
            pa_simple_free (stream);
    }

    bool playing() const { return stream != nullptr; }

    juce::String problem;

private:
    pa_simple* stream = nullptr;
    std::atomic<bool> done { false };
    std::thread player;
};

/** A witness of what the server itself delivers: a client of the test's own records the same
    monitor in 10 ms fragments, on real-time threads where the system grants them (its own and the
    client library's, which at normal priority the machine held back as it did the server), and
    notes when each arrives. A wait of the witness longer than a source's cushion covers is the
    server holding the monitor back from every client, or the machine holding back the server: a
    gap of the take there is no fault of the application's. A gap where the witness waited no
    longer is one. */
class MonitorWitness
{
public:
    MonitorWitness()
    {
        const pa_sample_spec format { PA_SAMPLE_FLOAT32LE, (uint32_t) PrivateSoundServer::kRate, 1 };
        const pa_buffer_attr buffer { (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, (uint32_t) (kFragmentFrames * sizeof (float)) };
        int error = 0;
        const AudioThreadPriority::ScopedRaise raise;
        stream = pa_simple_new (nullptr, "Tonarium test witness", PA_STREAM_RECORD, "tonarium_test.monitor", "witness", &format, nullptr, &buffer, &error);
        if (stream == nullptr)
            return;
        arrivalsMs.reserve (kMostArrivals);
        recorder = std::thread ([this]
                                {
            const sched_param priority { kPriority };
            realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
            std::vector<float> fragment (kFragmentFrames);
            int readError = 0;
            while (! done.load() && arrivalsMs.size() < kMostArrivals
                   && pa_simple_read (stream, fragment.data(), fragment.size() * sizeof (float), &readError) == 0)
                arrivalsMs.push_back (juce::Time::getMillisecondCounterHiRes()); });
    }

    ~MonitorWitness()
    {
        stop();
        if (stream != nullptr)
            pa_simple_free (stream);
    }

    /** Ends the recording; what it noted may be read from then on. */
    void stop()
    {
        done = true;
        if (recorder.joinable())
            recorder.join();
    }

    bool recording() const { return stream != nullptr; }

    /** Whether it recorded on a real-time thread: on any other, the machine's load holds it back
        as it does the application, and it witnesses nothing. Read after stop. */
    bool witnesses() const { return realTime; }

    /** The longest time between two fragments that overlaps [fromMs, toMs], on
        Time::getMillisecondCounterHiRes's clock. Read after stop. */
    double longestWaitMs (double fromMs, double toMs) const
    {
        double longest = 0.0;
        for (size_t i = 1; i < arrivalsMs.size(); ++i)
            if (arrivalsMs[i] >= fromMs && arrivalsMs[i - 1] <= toMs)
                longest = std::max (longest, arrivalsMs[i] - arrivalsMs[i - 1]);
        return longest;
    }

    static constexpr int kFragmentFrames = 480; // 10 ms
    static constexpr double kFragmentMs = 10.0;

private:
    static constexpr size_t kMostArrivals = 20000;
    static constexpr int kPriority = 10;
    pa_simple* stream = nullptr;
    std::atomic<bool> done { false };
    bool realTime = false;
    std::vector<double> arrivalsMs;
    std::thread recorder;
};

/** The standalone shell's audio in small: ALSA's device through the sound server, the player, the
    processor. */
struct PulseShell : ShellProcessor
{
    PulseShell()
    {
        if (! server.started)
            return;
        // The input records the server's default source: the output's monitor. The application
        // plays into an output of its own, so that its sound never comes back into the monitor,
        // at an ordinary latency: a client of the test's own plays silence into it at 20 ms, as a
        // desktop's sound card runs at what its clients ask. Alone on it, the application's stream
        // restarted after the machine held it back waited up to 2 s, the idle output's latency,
        // for its first pull.
        const auto pactl = [] (const juce::String& arguments)
        {
            juce::ChildProcess command;
            return command.start ("pactl " + arguments) && command.waitForProcessToFinish (5000) && command.getExitCode() == 0;
        };
        sourceSet = pactl ("set-default-source tonarium_test.monitor") && pactl ("load-module module-null-sink sink_name=application_out rate=48000 channels=2")
                    && pactl ("set-default-sink tonarium_test");
        ::setenv ("PULSE_SINK", "application_out", 1);
        holder.start (juce::StringArray { "sh", "-c", "exec pacat --playback --device=application_out --latency-msec=20 --format=s16le --rate=48000 --channels=2 </dev/zero" }, 0);

        app.addAudioDeviceType (std::make_unique<AlsaDeviceType>());
        app.setCurrentAudioDeviceType ("ALSA", true);
        auto* type = app.getCurrentDeviceTypeObject();
        type->scanForDevices();
        outputs = type->getDeviceNames (false);
        for (const auto& name : outputs)
            if (name.containsIgnoreCase ("PulseAudio"))
                outputName = name;

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = outputName;
        setup.sampleRate = 44100.0;
        setup.bufferSize = 512;
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = false;
        opened = outputName.isNotEmpty() && app.initialise (0, 2, nullptr, false, outputName, &setup).isEmpty() && app.getCurrentAudioDevice() != nullptr;
        app.addAudioCallback (&player);
    }

    ~PulseShell()
    {
        // The devices close before their server stops.
        app.removeAudioCallback (&player);
        close();
        holder.kill();
        holder.waitForProcessToFinish (5000);
        ::unsetenv ("PULSE_SINK");
    }

    /** Where the device stalled: the engine second it had reached, and the span of the wall clock
        (Time::getMillisecondCounterHiRes) it took. */
    struct Stall
    {
        double atSeconds, fromMs, toMs;
    };

    /** Runs the message loop until the processor has played `seconds` more; false when the device
        stopped calling it for 10 s. Calls each second with the seconds played so far, counted from
        `fromSeconds`, and notes in stalls where the device stalled: where the engine fell behind
        the wall clock by more than kStallSeconds at once, or where it called nothing for
        kStillSeconds before catching up in a burst, which the wall clock alone never shows. A
        shorter wait the sources' cushions and rings must ride. */
    bool play (double seconds, double fromSeconds = 0.0, const std::function<void (int)>& eachSecond = {})
    {
        const double rate = app.getCurrentAudioDevice()->getCurrentSampleRate();
        const int block = app.getCurrentAudioDevice()->getCurrentBufferSizeSamples();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        int second = (int) std::round (fromSeconds);
        double lag = 0.0, lagSince = wallStart;
        // Seen standing still at two looks this far apart: a message thread held back itself
        // sees no stall, as it never looked in between.
        int stillAt = -1;
        double stillSince = wallStart;
        std::optional<size_t> still; // the stall that lasts till the device calls again
        return playBlocks (ProcessorProbe::blocksProcessed (*processor), (int) std::ceil (seconds * rate / block), [&] (int played)
                           {
            const double playedSeconds = (double) played * block / rate;
            const double now = juce::Time::getMillisecondCounterHiRes();
            const double behind = (now - wallStart) / 1000.0 - playedSeconds;
            if (played != stillAt)
            {
                if (still)
                    stalls[*still].toMs = now;
                still.reset();
                stillAt = played;
                stillSince = now;
            }
            else if (! still && now - stillSince > kStillSeconds * 1000.0)
            {
                still = stalls.size();
                stalls.push_back ({ fromSeconds + playedSeconds, stillSince, now });
            }
            // Falling behind, it has stood still since it last moved at the latest.
            if (behind > lag + kStallSeconds)
                stalls.push_back ({ fromSeconds + playedSeconds, std::min (lagSince, stillSince), now });
            if (behind > lag)
            {
                lag = behind;
                lagSince = now;
            }
            if (eachSecond && fromSeconds + playedSeconds >= second + 1)
                eachSecond (++second); });
    }

    /** Whether [from, to) engine seconds lie clear of every stall noted, with a second before and
        two after it, while the sources' cushions refill. */
    bool clearOfStalls (double from, double to) const
    {
        for (const auto& stall : stalls)
            if (to > stall.atSeconds - 1.0 && from < stall.atSeconds + 2.0)
                return false;
        return true;
    }

    /** The whole seconds of [0, seconds) clear of every stall. */
    int secondsClearOfStalls (int seconds) const
    {
        int clear = 0;
        for (int k = 0; k < seconds; ++k)
            clear += clearOfStalls (k, k + 1) ? 1 : 0;
        return clear;
    }

    static constexpr double kStallSeconds = 0.1;
    static constexpr double kStillSeconds = 1.0;
    std::vector<Stall> stalls;
    PrivateSoundServer server;
    juce::ChildProcess holder; // the application's output's other client
    bool sourceSet = false;
    juce::StringArray outputs;
    juce::String outputName;
    bool opened = false;
};

std::vector<float> readLeft (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

/** The tone's frequency over [from, from + count) from its rising zero crossings, placed between
    samples; 0 with fewer than two. */
double frequencyOf (const std::vector<float>& x, size_t from, size_t count, double rate)
{
    double first = -1.0, last = -1.0;
    int periods = -1;
    for (size_t i = from; i + 1 < std::min (x.size(), from + count); ++i)
        if (x[i] < 0.0f && x[i + 1] >= 0.0f)
        {
            const double at = (double) i + (double) x[i] / (double) (x[i] - x[i + 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++periods;
        }
    return periods > 0 ? rate * periods / (last - first) : 0.0;
}

/** The longest run of samples that are exactly zero. */
int longestSilence (const std::vector<float>& x, size_t from)
{
    int longest = 0, run = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        run = x[i] == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}
} // namespace

TEST (SourcesTakeOnPulse, BothSourcesHoldTheServersToneAtItsPitchForTwentySeconds)
{
    // Twenty seconds of a real server's clock: ctest runs it on its own, as it does the
    // application's runs, so the suite's other jobs do not starve the daemon it starts.
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_MACHINE", {}).isEmpty())
        GTEST_SKIP() << "takes a sound server's time: ctest runs it alone as engine.sound_server_take";

    constexpr int kSeconds = 20;     // the take's least length
    constexpr int kMostSeconds = 60; // played on while stalls leave fewer than kSeconds / 2 to check
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    PulseShell shell;
    ASSERT_TRUE (shell.server.started) << "the private sound server did not start:\n"
                                       << shell.server.log();
    ASSERT_TRUE (shell.sourceSet);
    ASSERT_TRUE (shell.opened) << "no ALSA device through the server among: " << shell.outputs.joinIntoString (", ");
    const auto threadsBefore = HeldBackThreads::threadsOf ((int) getpid());
    ToneClient tone;
    ASSERT_TRUE (tone.playing()) << tone.problem;
    MonitorWitness witness;
    ASSERT_TRUE (witness.recording());
    // The application's real-time threads and the server's, not the test's own clients'.
    std::set<int> testThreads;
    for (const int tid : HeldBackThreads::threadsOf ((int) getpid()))
        if (threadsBefore.count (tid) == 0)
            testThreads.insert (tid);
    HeldBackThreads machine ({ (int) getpid(), shell.server.pid }, testThreads);

    auto& processor = *shell.processor;
    auto& sources = processor.sources();
    ASSERT_TRUE (sources.setSlotTrackMask (SourceSlots::kDesktop, 1) || sources.slotTrackMask (SourceSlots::kDesktop) == 1);
    sources.setSlotTrackMask (SourceSlots::kInput, 2);
    sources.setSlotTrackMask (SourceSlots::kApp, 0);
    processor.takes().rebuildRecordTracks();
    sources.setInputEnabled (true);
    sources.setDesktopEnabled (true);
    ASSERT_TRUE (sources.inputRunning()) << ProcessorProbe::audioInput (processor).inputMeterTap.lastError;
    ASSERT_FALSE (sources.desktopFailed());
    ASSERT_TRUE (shell.play (2.0)) << "the device stopped";

    const auto folder = juce::File (makeTemporaryFolder ("tonarium-pulse-take-"));
    auto& recorder = ProcessorProbe::recorder (processor);
    recorder.recSaveDir = folder;
    recorder.recBitDepth = 32;
    ASSERT_TRUE (processor.takes().startAudioTake());

    // The drift each reader follows, as the log shows it, every second of the take; and when each
    // second of the engine's ended, and each source's cushion then, for the witness.
    double worstDriftPpm = 0.0;
    std::vector<double> secondEndsMs { juce::Time::getMillisecondCounterHiRes() };
    std::map<int, std::vector<double>> cushionsMs;
    const auto& mixer = ProcessorProbe::mixer (processor);
    const auto eachSecond = [&] (int second)
    {
        secondEndsMs.push_back (juce::Time::getMillisecondCounterHiRes());
        for (const int slot : { SourceSlots::kDesktop, SourceSlots::kInput })
        {
            const auto health = sources.captureHealth (slot);
            const double sourceRate = mixer.published (slot).sampleRate.load();
            cushionsMs[slot].push_back (sourceRate > 0.0 ? 1000.0 * health.cushion / sourceRate : 0.0);
            if (second >= 2)
                worstDriftPpm = std::max (worstDriftPpm, std::abs (health.drift * 1.0e6));
        }
    };
    shell.stalls.clear();
    int played = kSeconds;
    ASSERT_TRUE (shell.play (kSeconds, 0.0, eachSecond));
    // A loaded machine may leave too few seconds clear of stalls to judge: the take goes on.
    for (; shell.secondsClearOfStalls (played) < kSeconds / 2 + 2 && played < kMostSeconds; played += 5)
        ASSERT_TRUE (shell.play (5.0, played, eachSecond));
    const auto files = processor.takes().stopAudioTake();
    witness.stop();
    machine.stop();
    ASSERT_EQ (files.size(), 2) << processor.takes().audioTakeFailure();
    EXPECT_LT (worstDriftPpm, 200.0) << "one server clock: no drift";
    if (! witness.witnesses())
        std::cout << "the witness got no real-time thread: every gap counts" << std::endl;
    if (! machine.witnesses())
        std::cout << "the kernel's figures of held-back threads are not at hand: every stall counts" << std::endl;

    // The longest the machine held back the server (its witness waited for the monitor) or a
    // real-time thread of the application's or the server's, within [fromMs, toMs].
    const auto heldBackMs = [&] (double fromMs, double toMs)
    {
        return std::max (witness.witnesses() ? witness.longestWaitMs (fromMs, toMs) - MonitorWitness::kFragmentMs : 0.0,
                         machine.witnesses() ? machine.longestHoldMs (fromMs, toMs) : 0.0);
    };

    // A device that stands still is the application's fault unless the machine held back what it
    // waits on just before: once its stream ran dry, a server's output with no other client may
    // take a second or two to ask for sound again.
    for (const auto& stall : shell.stalls)
    {
        const double heldMs = heldBackMs (stall.fromMs - kStallCauseMs, stall.toMs);
        std::cout << "the device stalled at " << stall.atSeconds << " s for " << juce::String (stall.toMs - stall.fromMs, 0)
                  << " ms; the machine held back " << juce::String (heldMs, 0) << " ms about it" << std::endl;
        EXPECT_GE (heldMs, kHeldBackMs) << "the device stood still at " << stall.atSeconds << " s of the take, for "
                                        << juce::String (stall.toMs - stall.fromMs, 0) << " ms, while nothing was held back longer than "
                                        << juce::String (heldMs, 1) << " ms";
    }

    // The longest the machine held back the server or the application about an engine second of
    // the take, and the cushion the source had then: a hold longer than the cushion left a gap.
    const auto witnessed = [&] (int slot, int second)
    {
        const auto last = (int) secondEndsMs.size() - 1;
        const double fromMs = secondEndsMs[(size_t) juce::jlimit (0, last, second)] - 500.0;
        const double toMs = secondEndsMs[(size_t) juce::jlimit (0, last, second + 1)] + 500.0;
        double cushionMs = std::numeric_limits<double>::infinity();
        for (int k = second - 1; k <= second + 1; ++k)
            if (juce::isPositiveAndBelow (k, (int) cushionsMs[slot].size()))
                cushionMs = std::min (cushionMs, cushionsMs[slot][(size_t) k]);
        struct Seen
        {
            double waitedMs, cushionMs;
            bool heldBack; // the machine alone left the source's cushion dry
        };
        const double waitedMs = heldBackMs (fromMs, toMs);
        return Seen { waitedMs, cushionMs, waitedMs >= cushionMs };
    };

    const double rate = shell.app.getCurrentAudioDevice()->getCurrentSampleRate();
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const int slot = file.getFileNameWithoutExtension().endsWith ("_T1") ? SourceSlots::kDesktop : SourceSlots::kInput;
        const auto take = readLeft (file);
        ASSERT_GE ((double) take.size(), (kSeconds - 1) * rate);

        // From where the tone has come in, each second holds it at its pitch and no gap; a second
        // near a stall of the device itself proves nothing, nor does one where the machine held
        // back the server or the application longer than the source's cushion.
        size_t start = 0;
        while (start < take.size() && std::abs (take[start]) < 0.5f * kToneGain)
            ++start;
        start += (size_t) rate / 10;
        double worstHz = 0.0;
        int checked = 0, heldBackByMachine = 0;
        for (size_t from = start; from + (size_t) rate <= take.size(); from += (size_t) rate)
        {
            if (! shell.clearOfStalls ((double) from / rate, (double) from / rate + 1.0))
                continue;
            const std::vector<float> second (take.begin() + (std::ptrdiff_t) from, take.begin() + (std::ptrdiff_t) (from + (size_t) rate));
            const double frequency = frequencyOf (second, 0, second.size(), rate);
            const int silence = longestSilence (second, 0);
            const auto seen = witnessed (slot, (int) ((double) from / rate));
            if ((silence > 0 || std::abs (frequency - kToneHz) > 0.05) && seen.heldBack)
            {
                ++heldBackByMachine;
                continue;
            }
            const auto where = "the second from " + juce::String ((double) from / rate, 1) + " s; about it the machine held back the server or the application up to "
                               + juce::String (seen.waitedMs, 1) + " ms, the cushion held " + juce::String (seen.cushionMs, 1) + " ms";
            EXPECT_NEAR (frequency, kToneHz, 0.05) << where;
            EXPECT_EQ (silence, 0) << "a run of exact silence in " << where;
            worstHz = std::max (worstHz, std::abs (frequency - kToneHz));
            ++checked;
        }
        EXPECT_GE (checked, kSeconds / 2) << "in " << played << " s the device stalled at " << shell.stalls.size() << " places, the machine held back "
                                          << heldBackByMachine << " seconds";
        std::cout << file.getFileName() << ": " << checked << " of " << played << " seconds checked, the worst " << worstHz << " Hz off; "
                  << heldBackByMachine << " seconds with a gap the machine made" << std::endl;
    }
    std::cout << "largest drift either reader followed: " << worstDriftPpm << " ppm; device stalls: " << shell.stalls.size()
              << "; spans the machine held a real-time thread back: " << machine.held().size() << std::endl;
    for (const int slot : { SourceSlots::kDesktop, SourceSlots::kInput })
    {
        const auto health = sources.captureHealth (slot);
        std::cout << "slot " << slot << ": underruns " << health.underruns << ", overruns " << health.overruns << ", trims " << health.pushDrops
                  << ", cushion " << health.cushion << " frames" << std::endl;
    }
    folder.deleteRecursively();
}
