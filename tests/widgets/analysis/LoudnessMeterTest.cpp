#include "AnalyserTestSupport.h"

#include "support/LookContextParent.h"
#include "widgets/analysis/LoudnessMeter.h"
#include "widgets/analysis/LoudnessWidget.h"

#include <gtest/gtest.h>

#if TONARIUM_HAVE_EBUR128
#include <ebur128.h>
#endif

#include <functional>
#include <memory>
#include <tuple>

// The loudness meter checked against published figures and an independent implementation,
// never against a copy of its own formulas.

namespace
{
using Reading = LoudnessMeter::Reading;

/** A loudness widget over a real tap, ticking on measured frame time as the canvas does. */
struct LoudnessRig
{
    explicit LoudnessRig (double rate)
        : feed (rate)
        , widget (feed.tap, cpu.board, noCompare())
    {
        widget.setSize (200, 120);
        parent.addChildComponent (widget);
    }

    CpuBoard cpu;
    TapFeeder feed;
    LookContextParent parent;
    LoudnessWidget widget;
};

/** A stereo signal generated one frame at a time. */
using StereoSource = std::function<std::pair<float, float> (juce::int64 frame)>;

StereoSource stereoSine (double rate, double hz, double dbfs)
{
    const auto amplitude = std::pow (10.0, dbfs / 20.0);
    return [=] (juce::int64 i)
    {
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate));
        return std::pair { v, v };
    };
}

/** Pink noise (Paul Kellet's refined filter over seeded white noise), different in each channel. */
StereoSource pinkNoise (int seed)
{
    struct State
    {
        juce::Random random;
        double b[2][7] {};
    };
    auto state = std::make_shared<State> (State { juce::Random (seed), {} });
    return [state] (juce::int64)
    {
        float out[2];
        for (int c = 0; c < 2; ++c)
        {
            auto* b = state->b[c];
            const auto white = state->random.nextDouble() * 2.0 - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            out[c] = (float) (0.05 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362));
            b[6] = white * 0.115926;
        }
        return std::pair { out[0], out[1] };
    };
}

/** A logarithmic sweep 20 Hz to 20 kHz over the seconds, the right channel 6 dB down. */
StereoSource sweep (double rate, double seconds)
{
    const auto k = std::log (1000.0);
    return [=] (juce::int64 i)
    {
        const auto t = (double) i / rate;
        const auto phase = juce::MathConstants<double>::twoPi * 20.0 * seconds / k * (std::exp (k * t / seconds) - 1.0);
        const auto v = (float) (0.5 * std::sin (phase));
        return std::pair { v, 0.5f * v };
    };
}

/** 1 kHz bursts, 250 ms on and 350 ms off, each louder than the last, in the left channel and
    a third lower in the right. */
StereoSource toneBursts (double rate)
{
    return [=] (juce::int64 i)
    {
        const auto t = (double) i / rate;
        const auto burst = (int) (t / 0.6);
        const auto on = std::fmod (t, 0.6) < 0.25;
        const auto amplitude = on ? 0.05 + 0.1 * (burst % 8) : 0.0;
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t));
        return std::pair { v, v * 0.33f * (float) (1 + burst % 3) };
    };
}

/** Writes `frames` frames of the source into the tap, continuing at frame `from`. */
void writeInto (TapFeeder& feed, const StereoSource& source, juce::int64 from, int frames)
{
    feed.block (frames, [&] (int i)
                { return source (from + i); });
}
} // namespace

TEST (LoudnessMeter, At48kHzTheWeightingIsTheStandardsPrintedFilter)
{
    // ITU-R BS.1770-4, Tables 1 and 2.
    const auto shelf = LoudnessMeter::shelfFor (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1.0e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1.0e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1.0e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1.0e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1.0e-12);

    const auto highPass = LoudnessMeter::highPassFor (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1.0e-12);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1.0e-12);
}

TEST (LoudnessMeter, EbuTech3341CasesOneAndTwoReadTheirLevelMomentaryAndShortTerm)
{
    // Cases 1 and 2: stereo 1 kHz at −23 and −33 dBFS read −23.0 and −33.0 LUFS ± 0.1.
    struct Case
    {
        double rate;
        double dbfs;
    };
    const Case cases[] { { 48000.0, -23.0 }, { 48000.0, -33.0 }, { 44100.0, -23.0 }, { 44100.0, -33.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.dbfs) + " dBFS");
        LoudnessRig rig (c.rate);
        const auto source = stereoSine (c.rate, 1000.0, c.dbfs);
        const auto perTick = (int) std::lround (c.rate / 60.0);
        juce::int64 written = 0;
        for (int tick = 0; tick < 60 * 4; ++tick) // 4 s: both windows full
        {
            writeInto (rig.feed, source, written, perTick);
            written += perTick;
            rig.widget.audioTick();
        }
        EXPECT_NEAR (rig.widget.meter().reading (Reading::momentary), c.dbfs, 0.1);
        EXPECT_NEAR (rig.widget.meter().reading (Reading::shortTerm), c.dbfs, 0.1);
    }
}

TEST (LoudnessMeter, FullScaleStereoToneReadsZeroLufsAndRmsFastMinus3)
{
    LoudnessRig rig (48000.0);
    const auto source = stereoSine (48000.0, 1000.0, 0.0);
    for (int tick = 0; tick < 30; ++tick) // 400 ms is 24 ticks of 800 frames
    {
        writeInto (rig.feed, source, tick * 800, 800);
        rig.widget.audioTick();
    }
    EXPECT_NEAR (rig.widget.meter().reading (Reading::momentary), 0.0, 0.1);
    EXPECT_NEAR (rig.widget.meter().reading (Reading::rmsFast), -3.01, 0.02);
}

TEST (LoudnessMeter, NoReadingBeforeTheFirstBlockAndFewerBlocksAveragedWhileFilling)
{
    LoudnessMeter meter;
    meter.reset (48000.0);
    std::vector<float> loud (4800, 0.5f), quiet (4800, 0.0f);

    // 4799 frames: no block yet.
    meter.process (loud.data(), loud.data(), 4799);
    for (const auto r : { Reading::momentary, Reading::shortTerm, Reading::rmsFast, Reading::rmsSlow })
        EXPECT_EQ (meter.reading (r), -120.0);

    // The 4800th completes one: every reading averages that one block.
    meter.process (loud.data(), loud.data(), 1);
    const auto oneBlock = meter.reading (Reading::rmsSlow);
    EXPECT_NEAR (oneBlock, 20.0 * std::log10 (0.5), 1.0e-9);
    EXPECT_NEAR (meter.reading (Reading::rmsFast), oneBlock, 1.0e-12);

    // Then a silent block: two blocks averaged, half the power (−3.01 dB), in both RMS readings.
    meter.process (quiet.data(), quiet.data(), 4800);
    EXPECT_NEAR (meter.reading (Reading::rmsSlow), oneBlock - 10.0 * std::log10 (2.0), 1.0e-9);
    EXPECT_NEAR (meter.reading (Reading::rmsFast), meter.reading (Reading::rmsSlow), 1.0e-12);

    // After 20 blocks short-term averages 20; momentary the newest 4, here silent: no reading.
    for (int b = 0; b < 18; ++b)
        meter.process (quiet.data(), quiet.data(), 4800);
    EXPECT_EQ (meter.blockCount(), 20);
    EXPECT_EQ (meter.reading (Reading::momentary), -120.0);
    EXPECT_NEAR (meter.reading (Reading::rmsSlow), -120.0, 0.0); // ten newest: all silent
    EXPECT_GT (meter.reading (Reading::shortTerm), -120.0);
}

TEST (LoudnessMeter, AQuietRealSignalReadsItsLevelAndOnlyTrueSilenceReadsNothing)
{
    // Mean powers down to 1e-12 are signal: a stereo 1 kHz tone at -110 dBFS (a mean power of
    // 5e-12) must read its level, not "no reading", in every window.
    struct Case
    {
        double dbfs;
        double rms; // the plain readings: a sine's RMS is 3.01 dB below its peak
    };
    for (const auto& c : { Case { -60.0, -63.01 }, Case { -100.0, -103.01 }, Case { -110.0, -113.01 } })
    {
        SCOPED_TRACE (juce::String (c.dbfs) + " dBFS");
        LoudnessMeter meter;
        meter.reset (48000.0);
        const auto source = stereoSine (48000.0, 1000.0, c.dbfs);
        std::vector<float> left (48000 * 4), right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
            std::tie (left[i], right[i]) = source ((juce::int64) i);
        meter.process (left.data(), right.data(), (int) left.size());

        EXPECT_NEAR (meter.reading (Reading::momentary), c.dbfs, 0.1);
        EXPECT_NEAR (meter.reading (Reading::shortTerm), c.dbfs, 0.1);
        EXPECT_NEAR (meter.reading (Reading::rmsFast), c.rms, 0.05);
        EXPECT_NEAR (meter.reading (Reading::rmsSlow), c.rms, 0.05);
    }

    LoudnessMeter silent;
    silent.reset (48000.0);
    std::vector<float> zeros (48000, 0.0f);
    silent.process (zeros.data(), zeros.data(), (int) zeros.size());
    for (const auto r : { Reading::momentary, Reading::shortTerm, Reading::rmsFast, Reading::rmsSlow })
        EXPECT_EQ (silent.reading (r), -120.0);
}

#if TONARIUM_HAVE_EBUR128
TEST (LoudnessMeter, MomentaryAndShortTermAgreeWithLibebur128AtEveryBlockBoundary)
{
    struct Case
    {
        const char* what;
        double rate;
        std::function<StereoSource (double)> make;
    };
    const Case cases[] {
        { "pink noise", 48000.0, [] (double)
          { return pinkNoise (17); } },
        { "pink noise at 44.1 kHz", 44100.0, [] (double)
          { return pinkNoise (23); } },
        { "sweep", 48000.0, [] (double rate)
          { return sweep (rate, 8.0); } },
        { "tone bursts", 48000.0, [] (double rate)
          { return toneBursts (rate); } },
        { "tone bursts at 44.1 kHz", 44100.0, [] (double rate)
          { return toneBursts (rate); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoudnessRig rig (c.rate);
        const auto source = c.make (c.rate);
        std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> reference (ebur128_init (2, (unsigned long) c.rate, EBUR128_MODE_M | EBUR128_MODE_S),
                                                                             [] (ebur128_state* s)
                                                                             { ebur128_destroy (&s); });
        ASSERT_NE (reference, nullptr);

        const auto perTick = (int) std::lround (c.rate / 60.0);
        const auto block = (juce::int64) std::lround (c.rate / 10.0); // 100 ms
        std::vector<float> interleaved ((size_t) perTick * 2);
        juce::int64 written = 0;
        int compared = 0;
        for (int tick = 0; tick < 60 * 8; ++tick)
        {
            writeInto (rig.feed, source, written, perTick);
            for (int i = 0; i < perTick; ++i)
            {
                interleaved[(size_t) (2 * i)] = rig.feed.left[(size_t) i];
                interleaved[(size_t) (2 * i + 1)] = rig.feed.right[(size_t) i];
            }
            ASSERT_EQ (ebur128_add_frames_float (reference.get(), interleaved.data(), (size_t) perTick), EBUR128_SUCCESS);
            written += perTick;
            rig.widget.audioTick();

            if (written % block != 0)
                continue;
            const auto blocks = written / block;
            double expected = 0.0;
            if (blocks >= 4 && ebur128_loudness_momentary (reference.get(), &expected) == EBUR128_SUCCESS && std::isfinite (expected))
            {
                EXPECT_NEAR (rig.widget.meter().reading (Reading::momentary), expected, 0.05) << "momentary at block " << blocks;
                ++compared;
            }
            if (blocks >= 30 && ebur128_loudness_shortterm (reference.get(), &expected) == EBUR128_SUCCESS && std::isfinite (expected))
            {
                EXPECT_NEAR (rig.widget.meter().reading (Reading::shortTerm), expected, 0.05) << "short-term at block " << blocks;
                ++compared;
            }
        }
        EXPECT_GT (compared, 70); // the comparison ran through the signal
    }
}
#else
TEST (LoudnessMeter, MomentaryAndShortTermAgreeWithLibebur128AtEveryBlockBoundary)
{
    GTEST_SKIP() << "libebur128 is not installed (tools/setup.sh installs it)";
}
#endif
