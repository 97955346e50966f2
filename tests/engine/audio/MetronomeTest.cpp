#include "engine/audio/Metronome.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr float kVolume = 0.7f;

/** A host transport at a fixed tempo that moves on by one block per call of advance(). */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        if (numerator > 0)
            info.setTimeSignature (TimeSignature { numerator, denominator });
        return info;
    }

    void advance (int numSamples) { ppq += numSamples / kRate * bpm / 60.0; }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    int numerator = 0; // 0: the host gives no time signature
    int denominator = 4;
};

/** Plays a file's position forward the way the file player does, one block at a time. */
struct FakeFilePlayer
{
    std::vector<MeterSegment> segments;
    double position = 0.0;
    double tempoScale = 1.0;
    int changeCount = 0;
    double fileBpm = 120.0;

    Metronome::FileClock clock() const
    {
        return { true, true, position, tempoScale, changeCount, fileBpm, segments.data(), (int) segments.size() };
    }

    void advance (int numSamples) { position += numSamples / kRate * tempoScale; }
};

/** 3/4 at 120 bpm from the start of the file. */
const MeterSegment kThreeFourAt120 { 0.0f, 0.0, 0.5f, 0.0, 3.0f, 0, 3, 4 };

/** A running metronome following a file in 3/4 at 120 bpm. */
struct FollowingAFile
{
    FollowingAFile()
    {
        metronome.prepare (kRate);
        metronome.controls().running = true;
    }

    FakeFilePlayer file { { kThreeFourAt120 } };
    Metronome metronome;
};

struct Rendered
{
    std::vector<float> left;
    std::vector<int> beatAfterBlock;
};

/** Runs the clock in blocks of blockSize over totalSamples and returns channel 0. */
Rendered render (Metronome& metronome, int totalSamples, int blockSize, FakePlayHead* host = nullptr, FakeFilePlayer* file = nullptr)
{
    juce::AudioBuffer<float> clicks (2, blockSize);
    Rendered result;

    for (int done = 0; done < totalSamples; done += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - done);
        metronome.advance (clicks, n, host, file != nullptr ? file->clock() : Metronome::FileClock {});

        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (clicks.getSample (0, i), clicks.getSample (1, i));
            result.left.push_back (clicks.getSample (0, i));
        }

        result.beatAfterBlock.push_back (metronome.published().currentBeat.load());

        if (host != nullptr)
            host->advance (n);
        if (file != nullptr)
            file->advance (n);
    }

    return result;
}

/** Sample indices where a click starts: a sine click's first sample is 0, so an onset is the sample
    before the first non-zero sample that follows a stretch of silence. */
std::vector<int> onsets (const std::vector<float>& signal)
{
    constexpr int kMinGap = 16;
    std::vector<int> found;
    int silent = kMinGap;

    for (int i = 0; i < (int) signal.size(); ++i)
    {
        if (signal[(size_t) i] == 0.0f)
        {
            ++silent;
            continue;
        }

        if (silent >= kMinGap)
            found.push_back (std::max (0, i - 1));

        silent = 0;
    }

    return found;
}

struct Click
{
    double frequencyHz;
    int lengthSamples;
    float amplitude;
};

const Click kAccented { 1000.0, 1440, 0.4f };
const Click kPlain { 800.0, 960, 0.4f };
const Click kSubdivision { 800.0, 576, 0.4f * 0.45f };

/** Checks a sine click sample by sample: frequency, linear fade over its length, level. */
void expectSineClick (const std::vector<float>& signal, int onset, const Click& click)
{
    SCOPED_TRACE (onset);
    ASSERT_LE (onset + click.lengthSamples, (int) signal.size());
    const double step = juce::MathConstants<double>::twoPi * click.frequencyHz / kRate;

    for (int k = 0; k < click.lengthSamples; ++k)
    {
        const double fade = (double) (click.lengthSamples - k) / click.lengthSamples;
        const double expected = fade * std::sin (k * step) * click.amplitude * kVolume;
        ASSERT_NEAR (signal[(size_t) (onset + k)], expected, 1.0e-5) << "sample " << k;
    }

    if (onset + click.lengthSamples < (int) signal.size())
    {
        EXPECT_EQ (signal[(size_t) (onset + click.lengthSamples)], 0.0f);
    }
}

void startRunning (Metronome& metronome, double bpm, int numerator, int denominator, int subdivision = 1)
{
    metronome.controls().bpm = bpm;
    metronome.controls().numerator = numerator;
    metronome.controls().denominator = denominator;
    metronome.controls().subdivision = subdivision;
    metronome.prepare (kRate);
    metronome.controls().running = true;
    metronome.controls().resetRequest = true;
}
} // namespace

TEST (Metronome, BeatsEvery24000SamplesWithAccentedDownbeats)
{
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4);

    const auto out = render (metronome, 24000 * 4 + 2000, 512);
    const auto found = onsets (out.left);

    // The reset makes an immediate downbeat; each later beat is 24000 samples after the previous.
    ASSERT_EQ (found, (std::vector<int> { 0, 23999, 47999, 71999, 95999 }));
    expectSineClick (out.left, found[0], kAccented);
    expectSineClick (out.left, found[1], kPlain);
    expectSineClick (out.left, found[2], kPlain);
    expectSineClick (out.left, found[3], kPlain);
    expectSineClick (out.left, found[4], kAccented);

    EXPECT_EQ (metronome.published().tickCount.load(), 5);
    EXPECT_EQ (metronome.published().currentBeat.load(), 0);
    EXPECT_EQ (metronome.published().currentBar.load(), 1);
    EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::own);
    EXPECT_FALSE (metronome.published().tempoLocked.load());
}

TEST (Metronome, WithoutAccentEveryClickIsPlain)
{
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4);
    metronome.controls().accent = false;

    const auto out = render (metronome, 24000 * 4 + 2000, 512);
    const auto found = onsets (out.left);
    ASSERT_EQ (found, (std::vector<int> { 0, 23999, 47999, 71999, 95999 }));

    for (int onset : found)
        expectSineClick (out.left, onset, kPlain);
}

TEST (Metronome, MeterAndSubdivisionSetTheClickGrid)
{
    struct Case
    {
        int numerator, denominator, subdivision, numSamples;
        std::vector<int> expected;
        std::vector<const Click*> kinds;
    };

    const Case cases[] {
        // 6/8: a beat is an eighth note, half of a quarter at 120 bpm.
        { 6, 8, 1, 74000, { 0, 11999, 23999, 35999, 47999, 59999, 71999 }, { &kAccented, &kPlain, &kPlain, &kPlain, &kPlain, &kPlain, &kAccented } },
        // Subdivision 3: two quieter, shorter plain clicks at a third and two thirds of each beat.
        { 4, 4, 3, 49000, { 0, 7999, 15999, 23999, 31999, 39999, 47999 }, { &kAccented, &kSubdivision, &kSubdivision, &kPlain, &kSubdivision, &kSubdivision, &kPlain } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.denominator * 10 + c.subdivision);
        Metronome metronome;
        startRunning (metronome, 120.0, c.numerator, c.denominator, c.subdivision);

        const auto out = render (metronome, c.numSamples, 256);
        const auto found = onsets (out.left);
        ASSERT_EQ (found, c.expected);

        for (size_t i = 0; i < found.size(); ++i)
            expectSineClick (out.left, found[i], *c.kinds[i]);
    }
}

TEST (Metronome, TempoChangeKeepsTheBeatPhase)
{
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4);

    auto first = render (metronome, 12000, 500); // half of a 24000-sample beat
    metronome.controls().bpm = 60.0;             // beats of 48000 samples from now on
    const auto second = render (metronome, 60000, 500);
    first.left.insert (first.left.end(), second.left.begin(), second.left.end());

    // Half a beat was done, so the next beat comes after half of the new, longer beat.
    EXPECT_EQ (onsets (first.left), (std::vector<int> { 0, 12000 + 23999 }));
    EXPECT_EQ (metronome.published().shownBpm.load(), 60.0);
}

TEST (Metronome, ClicksDoNotDependOnTheBlockSize)
{
    // Block sizes that cut clicks at different points, including a beat on a block's last sample.
    std::vector<float> reference;

    for (int blockSize : { 24000, 1, 64, 511, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Metronome metronome;
        startRunning (metronome, 120.0, 3, 4, 2);

        const auto out = render (metronome, 24000 * 4, blockSize);

        if (reference.empty())
            reference = out.left;
        else
            EXPECT_EQ (out.left, reference);
    }
}

TEST (Metronome, ClickStartingBeyondTheBlockBeginsAtTheNextBlock)
{
    Metronome metronome;
    metronome.prepare (kRate);
    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();

    metronome.triggerClick (600, Metronome::ClickKind::beat);
    metronome.renderClick (buffer, 512);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    std::vector<float> out;
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        metronome.renderClick (buffer, 512);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    expectSineClick (out, 0, kPlain);
}

TEST (Metronome, SoundsPickTheirVoice)
{
    auto firstClick = [] (int sound)
    {
        Metronome metronome;
        startRunning (metronome, 120.0, 4, 4);
        metronome.controls().sound = sound;
        return render (metronome, 4000, 512).left;
    };

    // Values above 3 take row 3's pitch and length, with a sine wave.
    expectSineClick (firstClick (5), 0, { 2400.0, 480, 0.32f });
    expectSineClick (firstClick (3), 0, { 2400.0, 480, 0.32f });
    expectSineClick (firstClick (-2), 0, kAccented);

    // Sound 1 is a triangle at row 1's accented pitch: straight lines between its peaks.
    const auto triangle = firstClick (1);
    const double step = juce::MathConstants<double>::twoPi * 1320.0 / kRate;
    const int length = 1728;
    for (int k = 0; k < length; ++k)
    {
        const double wave = (2.0 / juce::MathConstants<double>::pi) * std::asin (std::sin (k * step));
        ASSERT_NEAR (triangle[(size_t) k], (double) (length - k) / length * wave * 0.34 * kVolume, 1.0e-5);
    }

    // Sound 2 is noise under a sine envelope: within the envelope, but not the sine itself.
    const auto noisy = firstClick (2);
    const double noiseStep = juce::MathConstants<double>::twoPi * 2100.0 / kRate;
    const int noiseLength = 672;
    int differing = 0;
    for (int k = 0; k < noiseLength; ++k)
    {
        const double envelope = (double) (noiseLength - k) / noiseLength * std::abs (std::sin (k * noiseStep)) * 0.55 * kVolume;
        ASSERT_LE (std::abs (noisy[(size_t) k]), envelope + 1.0e-6);
        if (std::abs (noisy[(size_t) k]) < envelope * 0.9)
            ++differing;
    }
    EXPECT_GT (differing, noiseLength / 4);
    EXPECT_EQ (noisy[(size_t) noiseLength], 0.0f);
}

TEST (Metronome, ResetIsTakenOnceByExchange)
{
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4);
    render (metronome, 30000, 512);
    ASSERT_EQ (metronome.published().tickCount.load(), 2);
    ASSERT_EQ (metronome.published().currentBeat.load(), 1);

    metronome.controls().resetRequest = true;
    const auto out = render (metronome, 2048, 512);

    EXPECT_FALSE (metronome.controls().resetRequest.load());
    EXPECT_EQ (metronome.published().tickCount.load(), 3); // one downbeat, not one per block
    EXPECT_EQ (metronome.published().currentBeat.load(), 0);
    EXPECT_EQ (metronome.published().currentBar.load(), 0);
    EXPECT_EQ (onsets (out.left), (std::vector<int> { 0 }));
    expectSineClick (out.left, 0, kAccented);
}

TEST (Metronome, StoppedOwnClockStandsStill)
{
    Metronome metronome;
    metronome.prepare (kRate);

    const auto out = render (metronome, 60000, 512);
    EXPECT_TRUE (onsets (out.left).empty());
    EXPECT_EQ (metronome.published().tickCount.load(), 0);
    EXPECT_EQ (metronome.published().currentBeat.load(), 0);
    EXPECT_EQ (metronome.published().beatFraction.load(), 0.0f);
}

TEST (Metronome, FollowsTheFilesMeterAndTempoChanges)
{
    // 3/4 at 120 bpm for two bars, then 240 bpm from bar 2 (3 s into the file).
    FakeFilePlayer file;
    file.segments = { kThreeFourAt120,
                      MeterSegment { 3.0f, 6.0, 0.25f, 6.0, 3.0f, 2, 3, 4 } };

    Metronome metronome;
    metronome.prepare (kRate);
    metronome.controls().running = true;

    std::vector<int> beats;
    juce::AudioBuffer<float> clicks (2, 480);
    std::vector<float> left;
    for (int block = 0; block < 500; ++block) // 5 s
    {
        metronome.advance (clicks, 480, nullptr, file.clock());
        left.insert (left.end(), clicks.getReadPointer (0), clicks.getReadPointer (0) + 480);
        if (beats.empty() || beats.back() != metronome.published().currentBeat.load())
            beats.push_back (metronome.published().currentBeat.load());
        file.advance (480);

        if (block == 200)
        {
            EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::file);
            EXPECT_TRUE (metronome.published().tempoLocked.load());
            EXPECT_EQ (metronome.published().shownBpm.load(), 120.0);
            EXPECT_EQ (metronome.published().shownNumerator.load(), 3);
            EXPECT_EQ (metronome.published().currentBar.load(), 1);
        }
    }

    EXPECT_EQ (metronome.published().shownBpm.load(), 240.0);
    EXPECT_EQ (metronome.published().currentBar.load(), 4); // 2 s at 240 bpm in 3/4 is two more bars
    for (size_t i = 0; i < beats.size(); ++i)
        ASSERT_EQ (beats[i], (int) (i % 3)) << i;

    // Beats every 24000 samples up to the change at 144000, every 12000 after it.
    std::vector<int> expected;
    for (int s = 24000; s <= 144000; s += 24000)
        expected.push_back (s);
    for (int s = 156000; s < 240000; s += 12000)
        expected.push_back (s);

    const auto found = onsets (left);
    ASSERT_EQ (found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_NEAR (found[i], expected[i], 1) << i;
        const bool downbeat = (i + 1) % 3 == 0; // the third click of each bar opens the next
        expectSineClick (left, found[i], downbeat ? kAccented : kPlain);
    }
}

TEST (Metronome, CountInClicksLeadIntoTheFilesFirstDownbeat)
{
    // Two beats of count-in before a 4/4 file at 120 bpm: the first segment extends backwards.
    FakeFilePlayer file;
    file.segments = { MeterSegment {}, MeterSegment { 10.0f, 20.0, 0.25f, 20.0, 4.0f, 5, 4, 4 } };
    file.position = -1.0;
    Metronome metronome;
    metronome.prepare (kRate);
    metronome.controls().running = true;

    const auto out = render (metronome, 50000, 400, nullptr, &file);
    const auto found = onsets (out.left);

    ASSERT_EQ (found.size(), 2u);
    EXPECT_NEAR (found[0], 24000, 1);
    EXPECT_NEAR (found[1], 48000, 1);
    expectSineClick (out.left, found[0], kPlain);
    expectSineClick (out.left, found[1], kAccented); // bar 0 of the file
    EXPECT_EQ (metronome.published().currentBar.load(), 0);
}

TEST (Metronome, FileChangeStopsTheClickAndTicks)
{
    FakeFilePlayer file;
    file.segments = { MeterSegment {} };
    Metronome metronome;
    metronome.prepare (kRate);
    metronome.controls().running = true;

    file.position = 0.49; // a beat falls inside the first block
    juce::AudioBuffer<float> clicks (2, 960);
    metronome.advance (clicks, 960, nullptr, file.clock());
    ASSERT_EQ (metronome.published().tickCount.load(), 1);
    ASSERT_GT (clicks.getMagnitude (0, 960), 0.0f);

    file.changeCount = 1; // a seek: the sounding click stops at once
    file.position = 2.1;
    metronome.advance (clicks, 960, nullptr, file.clock());
    EXPECT_EQ (metronome.published().tickCount.load(), 2);
    EXPECT_EQ (clicks.getMagnitude (0, 960), 0.0f);
}

TEST (Metronome, OwnClockTakesOverWhenTheFileStops)
{
    FollowingAFile following;
    auto& [file, metronome] = following;

    render (metronome, 36000, 480, nullptr, &file); // 1.5 beats into the file
    ASSERT_EQ (metronome.published().currentBeat.load(), 1);

    // With the file stopped the own clock goes on from the phase of the file's last block start
    // (1.48 beats): the next beat, beat 2 of the file's bar, is 0.52 beats away.
    const auto out = render (metronome, 24000, 480);
    EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::own);
    const auto found = onsets (out.left);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NEAR (found[0], 12480, 1);
    EXPECT_EQ (metronome.published().currentBeat.load(), 2);
}

TEST (Metronome, TheCountStandsWhereAFileEndedWithoutLooping)
{
    FollowingAFile following;
    auto& [file, metronome] = following;

    render (metronome, 4 * 48000, 480, nullptr, &file); // 8 beats: bar 2, beat 2
    const auto bar = metronome.published().currentBar.load();
    const auto beat = metronome.published().currentBeat.load();
    ASSERT_EQ (bar, 2);

    // Stopped at its end: the clock shows the file's last position and neither counts nor clicks.
    auto ended = file.clock();
    ended.playing = false;
    ended.ended = true;
    ++ended.changeCount;
    juce::AudioBuffer<float> clicks (2, 480);
    std::vector<float> out;
    for (int block = 0; block < 400; ++block)
    {
        metronome.advance (clicks, 480, nullptr, ended);
        for (int i = 0; i < 480; ++i)
            out.push_back (clicks.getSample (0, i));
    }
    EXPECT_EQ (metronome.published().currentBar.load(), bar);
    EXPECT_EQ (metronome.published().currentBeat.load(), beat);
    EXPECT_TRUE (onsets (out).empty());
    EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::file);

    // Played again from the top, the count starts there.
    file.position = 0.0;
    ++file.changeCount;
    render (metronome, 480, 480, nullptr, &file);
    EXPECT_EQ (metronome.published().currentBar.load(), 0);
}

TEST (Metronome, FollowsAPlayingHostOnEveryQuarter)
{
    FakePlayHead host;
    host.ppq = 0.5;
    host.numerator = 3;
    host.denominator = 4;
    Metronome metronome;
    metronome.prepare (kRate);
    metronome.controls().running = true;

    const auto out = render (metronome, 24000 * 7, 512, &host);
    const auto found = onsets (out.left);

    // Quarters 1 to 7 at 12000 + k × 24000; quarters 3 and 6 open a 3/4 bar.
    ASSERT_EQ (found.size(), 7u);
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_NEAR (found[i], 12000 + (int) i * 24000, 1);
        expectSineClick (out.left, found[i], (i + 1) % 3 == 0 ? kAccented : kPlain);
    }

    EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::host);
    EXPECT_TRUE (metronome.published().tempoLocked.load());
    EXPECT_EQ (metronome.published().shownNumerator.load(), 3);
    EXPECT_EQ (metronome.published().currentBar.load(), 2); // quarter 7.5 of 3/4
    EXPECT_EQ (metronome.published().currentBeat.load(), 1);
}

TEST (Metronome, StoppedOrUnsyncedHostLeavesTheOwnClockRunning)
{
    struct Case
    {
        bool playing;
        bool hostSync;
        double hostBpm;
    };
    const Case cases[] { { false, true, 90.0 }, { true, false, 90.0 }, { true, true, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.playing * 10 + c.hostSync);
        FakePlayHead host;
        host.playing = c.playing;
        host.bpm = c.hostBpm;
        Metronome metronome;
        startRunning (metronome, 120.0, 4, 4);
        metronome.controls().hostSync = c.hostSync;

        const auto out = render (metronome, 30000, 512, &host);
        EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::own);
        EXPECT_EQ (metronome.published().shownBpm.load(), 120.0);
        EXPECT_EQ (onsets (out.left), (std::vector<int> { 0, 23999 }));
    }
}

TEST (Metronome, OwnClockTakesOverFromAStoppedHostAtItsOwnTempo)
{
    FakePlayHead host;
    host.bpm = 90.0;
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4);
    render (metronome, 40000, 500, &host);

    host.playing = false;
    const auto out = render (metronome, 100000, 500, &host);
    const auto found = onsets (out.left);

    // The user's 120 bpm, not the host's 90: beats 24000 samples apart.
    EXPECT_EQ (metronome.published().tempoSource.load(), (int) Metronome::TempoSource::own);
    ASSERT_GE (found.size(), 3u);
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_EQ (found[i] - found[i - 1], 24000) << i;
}

TEST (Metronome, ClockAllocatesNothing)
{
    FakePlayHead host;
    FakeFilePlayer file;
    file.segments = { MeterSegment {} };

    for (int source = 0; source < 3; ++source)
    {
        SCOPED_TRACE (source);
        Metronome metronome;
        startRunning (metronome, 133.0, 7, 8, 4);
        metronome.controls().sound = source; // sine, triangle, noise
        juce::AudioBuffer<float> clicks (2, 256);
        auto* playHead = source == 1 ? &host : nullptr;
        auto runBlock = [&]
        {
            metronome.advance (clicks, 256, playHead, source == 2 ? file.clock() : Metronome::FileClock {});
            host.advance (256);
            file.advance (256);
        };

        runBlock();

        ScopedAllocationCount allocations;
        for (int block = 0; block < 400; ++block)
            runBlock();
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_GT (metronome.published().tickCount.load(), 1);
    }
}

TEST (Metronome, SurvivesAnyHostPosition)
{
    // Hosts are outside input: tempo, position and meter may be anything, the clock must stay sane.
    juce::Random random (7);
    Metronome metronome;
    startRunning (metronome, 120.0, 4, 4, 2);
    juce::AudioBuffer<float> clicks (2, 1024);
    const double values[] { 0.0, -1.0, 1.0e-12, 1.0e12, -1.0e12, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e308, 0.5 };

    for (int block = 0; block < 20000; ++block)
    {
        FakePlayHead host;
        host.bpm = random.nextBool() ? values[random.nextInt (9)] : random.nextDouble() * 1000.0 - 10.0;
        host.ppq = random.nextBool() ? values[random.nextInt (9)] : random.nextDouble() * 1.0e6 - 100.0;
        host.playing = random.nextInt (4) != 0;
        host.numerator = random.nextInt (40) - 5;
        host.denominator = random.nextInt (70) - 5;

        metronome.advance (clicks, 1 + random.nextInt (1024), &host, {});

        ASSERT_GE (metronome.published().currentBeat.load(), 0);
        ASSERT_LE (metronome.published().currentBeat.load(), 15);
        ASSERT_TRUE (std::isfinite (clicks.getMagnitude (0, 1024)));
        ASSERT_LE (clicks.getMagnitude (0, 1024), 1.0f);
    }
}
