// The audio input and the desktop audio on the ALSA device that plays through a sound server, end
// to end: a private PulseAudio daemon whose null output carries a steady tone from a client of the
// test's own; the application plays through ALSA's bridge to that server, its input records the
// server's default source (the output's monitor) and its desktop audio the same monitor. Both
// are sources with a clock of their own, and here it is the server's one clock: a take of both
// must hold the tone at its pitch, second by second, without a gap. A test that cannot start the
// server fails.
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"

#include "platform/AlsaDeviceType.h"
#include "support/FakeMidiPorts.h"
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
#include <thread>
#include <vector>

namespace
{
constexpr double kToneHz = 440.0;
constexpr float kToneGain = 0.25f;

/** Plays a steady sine into the server's null output until it goes; pa_simple_write blocks, so
    the thread sleeps while the server's buffer is full. The server holds half a second of it and
    starts playing only when that is full, so a loaded machine holding this thread back never
    leaves a gap in the output's monitor: a gap in the take is then the application's. */
class ToneClient
{
public:
    ToneClient()
    {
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

/** The standalone shell's audio in small: ALSA's device through the sound server, the player, the
    processor. */
struct PulseShell : ShellProcessor
{
    PulseShell()
    {
        if (! server.started)
            return;
        // The input records the server's default source: the output's monitor. The application
        // plays into an output of its own, so that its sound never comes back into the monitor.
        const auto pactl = [] (const juce::String& arguments)
        {
            juce::ChildProcess command;
            return command.start ("pactl " + arguments) && command.waitForProcessToFinish (5000) && command.getExitCode() == 0;
        };
        sourceSet = pactl ("set-default-source tonarium_test.monitor") && pactl ("load-module module-null-sink sink_name=application_out rate=48000 channels=2")
                    && pactl ("set-default-sink tonarium_test");
        ::setenv ("PULSE_SINK", "application_out", 1);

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
        ::unsetenv ("PULSE_SINK");
    }

    /** Runs the message loop until the processor has played `seconds` more; false when the device
        stopped calling it for 10 s. Calls each second with the seconds played so far, and notes
        where the device stalled (a loaded machine), counted in engine seconds from the call:
        where the engine fell behind the wall clock by more than kStallSeconds at once, or where
        it called nothing for kStillSeconds before catching up in a burst, which the wall clock
        alone never shows. A shorter wait the sources' cushions and rings must ride. */
    bool play (double seconds, const std::function<void (int)>& eachSecond = {})
    {
        const double rate = app.getCurrentAudioDevice()->getCurrentSampleRate();
        const int block = app.getCurrentAudioDevice()->getCurrentBufferSizeSamples();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        int second = 0;
        double lag = 0.0;
        // Seen standing still at two looks this far apart: a message thread held back itself
        // sees no stall, as it never looked in between.
        int stillAt = -1;
        double stillSince = wallStart;
        stalls.clear();
        return playBlocks (ProcessorProbe::blocksProcessed (*processor), (int) std::ceil (seconds * rate / block), [&] (int played)
                           {
            const double playedSeconds = (double) played * block / rate;
            const double now = juce::Time::getMillisecondCounterHiRes();
            const double behind = (now - wallStart) / 1000.0 - playedSeconds;
            if (played != stillAt)
            {
                stillAt = played;
                stillSince = now;
            }
            else if (now - stillSince > kStillSeconds * 1000.0)
            {
                stalls.push_back (playedSeconds);
                stillSince = std::numeric_limits<double>::infinity(); // once per stall
            }
            if (behind > lag + kStallSeconds)
                stalls.push_back (playedSeconds);
            lag = std::max (lag, behind);
            if (eachSecond && playedSeconds >= second + 1)
                eachSecond (++second); });
    }

    /** Whether [from, to) engine seconds lie clear of every stall the last play noted, with a
        second before and two after it, while the sources' cushions refill. */
    bool clearOfStalls (double from, double to) const
    {
        for (const double at : stalls)
            if (to > at - 1.0 && from < at + 2.0)
                return false;
        return true;
    }

    static constexpr double kStallSeconds = 0.1;
    static constexpr double kStillSeconds = 1.0;
    std::vector<double> stalls;
    PrivateSoundServer server;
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

    constexpr int kSeconds = 20;
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    PulseShell shell;
    ASSERT_TRUE (shell.server.started) << "the private sound server did not start:\n"
                                       << shell.server.log();
    ASSERT_TRUE (shell.sourceSet);
    ASSERT_TRUE (shell.opened) << "no ALSA device through the server among: " << shell.outputs.joinIntoString (", ");
    ToneClient tone;
    ASSERT_TRUE (tone.playing()) << tone.problem;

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

    // The drift each reader follows, as the log shows it, every second of the take.
    double worstDriftPpm = 0.0;
    ASSERT_TRUE (shell.play (kSeconds, [&] (int second)
                             {
        for (const int slot : { SourceSlots::kDesktop, SourceSlots::kInput })
            if (second >= 2)
                worstDriftPpm = std::max (worstDriftPpm, std::abs (sources.captureHealth (slot).drift * 1.0e6)); }));
    const auto files = processor.takes().stopAudioTake();
    ASSERT_EQ (files.size(), 2) << processor.takes().audioTakeFailure();
    EXPECT_LT (worstDriftPpm, 200.0) << "one server clock: no drift";

    const double rate = shell.app.getCurrentAudioDevice()->getCurrentSampleRate();
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto take = readLeft (file);
        ASSERT_GE ((double) take.size(), (kSeconds - 1) * rate);

        // From where the tone has come in, each second holds it at its pitch and no gap; a second
        // near a stall of the device itself (the machine too busy to call it) proves nothing.
        size_t start = 0;
        while (start < take.size() && std::abs (take[start]) < 0.5f * kToneGain)
            ++start;
        start += (size_t) rate / 10;
        double worstHz = 0.0;
        int checked = 0;
        for (size_t from = start; from + (size_t) rate <= take.size(); from += (size_t) rate)
        {
            if (! shell.clearOfStalls ((double) from / rate, (double) from / rate + 1.0))
                continue;
            const std::vector<float> second (take.begin() + (std::ptrdiff_t) from, take.begin() + (std::ptrdiff_t) (from + (size_t) rate));
            const double frequency = frequencyOf (second, 0, second.size(), rate);
            EXPECT_NEAR (frequency, kToneHz, 0.05) << "the second from " << (double) from / rate << " s";
            EXPECT_EQ (longestSilence (second, 0), 0) << "a run of exact silence in the second from " << (double) from / rate << " s";
            worstHz = std::max (worstHz, std::abs (frequency - kToneHz));
            ++checked;
        }
        EXPECT_GE (checked, kSeconds / 2) << "the device stalled at " << shell.stalls.size() << " places";
        std::cout << file.getFileName() << ": " << checked << " seconds clear of stalls, the worst " << worstHz << " Hz off" << std::endl;
    }
    std::cout << "largest drift either reader followed: " << worstDriftPpm << " ppm; device stalls: " << shell.stalls.size() << std::endl;
    for (const int slot : { SourceSlots::kDesktop, SourceSlots::kInput })
    {
        const auto health = sources.captureHealth (slot);
        std::cout << "slot " << slot << ": underruns " << health.underruns << ", overruns " << health.overruns << ", trims " << health.pushDrops
                  << ", cushion " << health.cushion << " frames" << std::endl;
    }
    folder.deleteRecursively();
}
