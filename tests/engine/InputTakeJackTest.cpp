// The audio input on the JACK server the application plays through, end to end: a tone client of
// the test's own feeds the application's input port, and a WAV take made meanwhile must hold the
// client's very samples. A test that cannot start the server fails.
#include "engine/PluginProcessor.h"
#include "engine/audio/DeviceInputRelay.h"
#include "engine/audio/StandaloneBridge.h"

#include "platform/JackDeviceType.h"
#include "support/FakeMidiPorts.h"
#include "support/PlayBlocks.h"
#include "support/PrivateJackServer.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/ShellProcessor.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
/** The standalone shell's audio in small: a JACK device, the player and the relay between them,
    the processor with its audio input switched on. */
struct JackShell : ShellProcessor
{
    explicit JackShell (int period)
        : server ("tonarium-input-take-test", period)
    {
        if (! server.started)
            return;

        app.addAudioDeviceType (std::make_unique<JackDeviceType>());
        opened = app.initialise (0, 2, nullptr, false).isEmpty() && app.getCurrentAudioDevice() != nullptr;
        relay = std::make_unique<DeviceInputRelay> (player, processor.get());
        app.addAudioCallback (relay.get());
    }

    ~JackShell()
    {
        // The devices close before their server stops.
        if (relay != nullptr)
            app.removeAudioCallback (relay.get());
        close();
    }

    /** Runs the message loop until the processor has played numBlocks more blocks; false when the
        server stopped calling it for 10 s. */
    bool playBlocks (int numBlocks) { return ::playBlocks (ProcessorProbe::blocksProcessed (*processor), numBlocks); }

    PrivateJackServer server;
    std::unique_ptr<DeviceInputRelay> relay;
    bool opened = false;
};

/** The left and right channels of a 32-bit float WAV file. */
std::array<std::vector<float>, 2> readTake (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return {};
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::array<std::vector<float>, 2> channels;
    for (int c = 0; c < 2; ++c)
        channels[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return channels;
}

/** How a take compares with the client's table: after leading silence, runs of samples each equal
    to the table from some phase on; a break is where the phase jumps. */
struct TakeMatch
{
    int leadingSilence = 0;
    int breaks = 0;
    int alteredSamples = 0; // samples that belong to no run of at least two table samples
    int longestRunStart = 0;
    int longestRun = 0;
};

TakeMatch matchAgainst (const JackToneClient& sine, const std::vector<float>& x)
{
    TakeMatch match;
    size_t i = 0;
    while (i < x.size() && x[i] == 0.0f && sine.phaseOf (x[i], i + 1 < x.size() ? x[i + 1] : 0.0f) < 0)
        ++i;
    match.leadingSilence = (int) i;

    int phase = -1;
    size_t runStart = i;
    const auto closeRun = [&] (size_t end)
    {
        if ((int) (end - runStart) > match.longestRun)
        {
            match.longestRun = (int) (end - runStart);
            match.longestRunStart = (int) runStart;
        }
    };

    for (; i < x.size(); ++i)
    {
        if (phase >= 0 && x[i] == sine.table[(size_t) ((phase + 1) % JackToneClient::kPeriodSamples)])
        {
            phase = (phase + 1) % JackToneClient::kPeriodSamples;
            continue;
        }

        const int found = i + 1 < x.size() ? sine.phaseOf (x[i], x[i + 1]) : -1;
        if (found < 0)
        {
            ++match.alteredSamples;
            phase = -1;
            continue;
        }

        if (phase >= 0 || i > (size_t) match.leadingSilence)
        {
            ++match.breaks;
            closeRun (i);
        }
        runStart = i;
        phase = found;
    }
    closeRun (x.size());
    return match;
}

/** The tone's frequency from its rising zero crossings, placed between samples. */
double frequencyOf (const std::vector<float>& x, int from, int count)
{
    double first = -1.0, last = -1.0;
    int periods = -1;
    for (int i = from; i + 1 < from + count; ++i)
        if (x[(size_t) i] < 0.0f && x[(size_t) i + 1] >= 0.0f)
        {
            const double at = i + (double) x[(size_t) i] / (double) (x[(size_t) i] - x[(size_t) i + 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++periods;
        }
    return periods > 0 ? PrivateJackServer::kRate * periods / (last - first) : 0.0;
}

class InputTakeOnJack : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (InputTakeOnJack, TheTakeHoldsTheClientsSamplesBitForBit)
{
    const int period = GetParam();
    constexpr int kSeconds = 10;
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    JackShell shell (period);
    ASSERT_TRUE (shell.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (shell.opened);
    ASSERT_EQ (shell.app.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), period);

    auto& processor = *shell.processor;
    processor.setInputSourceEnabled (true);
    const auto& tap = ProcessorProbe::audioInput (processor).inputMeterTap;
    ASSERT_TRUE (tap.running.load()) << tap.lastError;
    ASSERT_TRUE (tap.inApplicationDevice.load()) << "the default input did not join the application's own client";

    JackToneClient sine;
    ASSERT_TRUE (sine.active);
    ASSERT_TRUE (sine.connectTo ("Tonarium:in_1"));
    ASSERT_TRUE (shell.playBlocks (8));

    const auto folder = juce::File (makeTemporaryFolder ("tonarium-input-take-"));
    ASSERT_TRUE (folder.isDirectory());
    auto& recorder = ProcessorProbe::recorder (processor);
    recorder.recSaveDir = folder;
    recorder.recBitDepth = 32;
    ASSERT_TRUE (processor.takes().startAudioTake());

    // Halfway, the client stalls a cycle for three periods: the server skips at least one.
    const int blocks = kSeconds * (int) PrivateJackServer::kRate / period;
    ASSERT_TRUE (shell.playBlocks (blocks / 2));
    sine.stallMs = 3 * period * 1000 / (int) PrivateJackServer::kRate;
    ASSERT_TRUE (shell.playBlocks (blocks - blocks / 2));
    const auto files = processor.takes().stopAudioTake();
    ASSERT_EQ (files.size(), 1) << processor.takes().audioTakeFailure();

    const auto take = readTake (files[0]);
    folder.deleteRecursively();
    ASSERT_GE ((int) take[0].size(), blocks * period - period);

    for (int side = 0; side < 2; ++side)
    {
        const auto match = matchAgainst (sine, take[(size_t) side]);
        SCOPED_TRACE (side == 0 ? "left" : "right");
        EXPECT_LE (match.leadingSilence, 2 * period) << "the take began before the tone reached it";
        EXPECT_EQ (match.alteredSamples, 0);
        EXPECT_LE (match.breaks, sine.xruns.load()) << "a break in the tone with no xrun behind it";
        ASSERT_GE (match.longestRun, (int) PrivateJackServer::kRate) << "no second of the tone without a break";

        const double frequency = frequencyOf (take[(size_t) side], match.longestRunStart, match.longestRun);
        EXPECT_NEAR (frequency, JackToneClient::kFrequency, 1.0e-6) << "over " << match.longestRun << " samples";
    }

    float peak = 0.0f;
    for (const auto& channel : take)
        for (float sample : channel)
            peak = std::max (peak, std::abs (sample));
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -6.0, 0.005);
    const auto left = matchAgainst (sine, take[0]);
    std::cout << "period " << period << ": " << take[0].size() << " frames, peak " << juce::Decibels::gainToDecibels (peak)
              << " dBFS, " << left.breaks << " breaks, " << sine.xruns.load() << " xruns, frequency "
              << juce::String (frequencyOf (take[0], left.longestRunStart, left.longestRun), 6) << " Hz" << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Periods, InputTakeOnJack, ::testing::Values (256, 1024));
