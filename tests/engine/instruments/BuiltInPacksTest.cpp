#include "engine/instruments/InstrumentCatalogue.h"
#include "sfz/Sfizz.h"

#include "PackPlayer.h"

#include "support/FixturePack.h"
#include "support/TestPaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;

std::vector<float> play (sfz::Sfizz& engine, int note, int velocity, int numFrames, int noteOffAt = -1)
{
    engine.allSoundOff();
    std::vector<float> left ((size_t) numFrames), right ((size_t) numFrames);
    engine.noteOn (0, note, velocity);
    for (int start = 0; start < numFrames; start += 512)
    {
        if (start == noteOffAt)
            engine.noteOff (0, note, 0);
        float* buffers[] = { left.data() + start, right.data() + start };
        engine.renderBlock (buffers, (size_t) std::min (512, numFrames - start));
    }
    return left;
}

std::vector<float> filtered (std::vector<float> frames, const juce::IIRCoefficients& coefficients)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::IIRFilter filter;
        filter.setCoefficients (coefficients);
        filter.processSamples (frames.data(), (int) frames.size());
    }
    return frames;
}

double rms (const std::vector<float>& frames, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) frames[(size_t) i] * frames[(size_t) i];
    return std::sqrt (sum / (to - from));
}

double pitchHz (const std::vector<float>& frames, double expectedHz, int from, int to)
{
    // Low-passed below the second harmonic, one rising zero crossing per period remains.
    const auto low = filtered (frames, juce::IIRCoefficients::makeLowPass (kRate, expectedHz * 1.4));
    return FixturePack::frequencyOf (low, from + 1, to, kRate);
}
} // namespace

TEST (BuiltInPacks, AllThreeAreGeneratedAndPlayInTune)
{
    const auto instruments = InstrumentCatalogue::available (TestPaths::appFolder().getChildFile ("Resources/Instruments"),
                                                             TestPaths::freshFolder ("no-user-packs"));
    ASSERT_EQ (instruments.size(), 4u);
    EXPECT_EQ (instruments[1].id, "cp80");
    EXPECT_EQ (instruments[2].id, "wurlitzer");
    EXPECT_EQ (instruments[3].id, "pianet");

    for (size_t i = 1; i < instruments.size(); ++i)
    {
        SCOPED_TRACE (instruments[i].name);
        sfz::Sfizz engine;
        engine.setSampleRate ((float) kRate);
        engine.setNumVoices (128);
        ASSERT_TRUE (engine.loadSfzFile (instruments[i].file.getFullPathName().toStdString())) << engine.getLastLoadError();
        EXPECT_GT (engine.getNumRegions(), 40);

        for (const auto note : { 36, 48, 60, 61, 62, 72, 84 })
        {
            SCOPED_TRACE (note);
            const auto hz = juce::MidiMessage::getMidiNoteInHertz (note);
            const auto soft = play (engine, note, 40, 24000);
            const auto hard = play (engine, note, 120, 24000);

            EXPECT_NEAR (pitchHz (hard, hz, 4800, 19200), hz, hz * 0.006);
            EXPECT_GT (rms (hard, 0, 14400), 2.0 * rms (soft, 0, 14400));

            // Harder strikes are brighter: more of the sound lies above the third harmonic.
            const auto brightness = [hz] (const std::vector<float>& frames)
            {
                const auto high = filtered (frames, juce::IIRCoefficients::makeHighPass (kRate, hz * 3.0));
                return rms (high, 0, 9600) / rms (frames, 0, 9600);
            };
            EXPECT_GT (brightness (hard), brightness (soft));
        }

        // Key-up starts the pack's release sound beside the note's own release.
        const auto released = play (engine, 60, 100, 12288 + 512, 12288);
        EXPECT_EQ (engine.getNumActiveVoices(), 2);
        EXPECT_GT (rms (released, 12288, 12288 + 512), 1.0e-4);
    }
}

namespace
{
/** The sampler's decay to silence, in dB of its start: -60 dB at `decaySeconds`, landing on
    silence right then (it aims a thousandth of its span below zero). */
double promisedDb (double seconds, double decaySeconds)
{
    constexpr double kOvershoot = 0.001;
    const auto level = (1.0 + kOvershoot) * std::pow (kOvershoot / (1.0 + kOvershoot), seconds / decaySeconds) - kOvershoot;
    return level > 0.0 ? 20.0 * std::log10 (level) : -300.0;
}

/** Engine frames of one pass through the region's loop when it plays the note. */
double loopFrames (const sfz::Region& r, int note)
{
    return (double) (r.loopEnd + 1 - r.loopStart) / PackPlayer::speedOf (r, note);
}

const InternalInstrument* findPack (const std::vector<InternalInstrument>& packs, const juce::String& id)
{
    const auto found = std::find_if (packs.begin(), packs.end(), [&id] (const auto& p)
                                     { return p.id == id; });
    return found != packs.end() ? &*found : nullptr;
}
} // namespace

TEST (BuiltInPacks, HeldMiddleCDecaysAsThePackPromises)
{
    using namespace PackMeasure;
    struct Case
    {
        const char* id;
        double audibleForSeconds; // within 60 dB of the note's peak, key held
    };
    const Case cases[] { { "cp80", 8.0 }, { "wurlitzer", 5.0 }, { "pianet", 4.0 } };
    const auto packs = PackPlayer::builtInPacks();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto* pack = findPack (packs, c.id);
        ASSERT_NE (pack, nullptr);
        PackPlayer player (*pack);
        const auto& region = player.regionFor (60, 100);
        ASSERT_EQ (region.loopMode, sfz::LoopMode::loopContinuous);
        const auto decay = region.ampegDecaySeconds;
        ASSERT_GT (decay, 0.0f);

        // Levels over one pass of the loop, so that the unison's beating evens out.
        const auto window = (int) std::lround (loopFrames (region, 60));
        const auto numFrames = framesAt (9.0) + window;
        const auto held = player.hold ({ 60 }, 100, numFrames);
        const auto peak = peakDb (held, 0, framesAt (0.3));
        const auto levelAt = [&] (const std::vector<float>& x, double seconds)
        { return rmsDb (x, framesAt (seconds), window); };

        // Compared a whole number of passes apart, both windows see the loop alike.
        const auto atOne = levelAt (held, 1.0);
        const auto passSeconds = window / PackPlayer::kRate;
        for (const auto nominal : { 4.0, 8.0 })
        {
            const auto seconds = 1.0 + std::round ((nominal - 1.0) / passSeconds) * passSeconds;
            SCOPED_TRACE (seconds);
            const auto promised = promisedDb (seconds, decay) - promisedDb (1.0, decay);
            if (promised > -45.0)
                EXPECT_NEAR (levelAt (held, seconds), atOne + promised, 0.5);
            else
                EXPECT_LT (levelAt (held, seconds), peak - 60.0); // the promise: silent by now
        }
        EXPECT_GT (levelAt (held, c.audibleForSeconds), peak - 60.0);

        // The pedal holds a released key through the very same decay.
        const auto pedalled = player.hold ({ 60 }, 100, numFrames, framesAt (0.5), true);
        for (const auto seconds : { 1.0, 4.0, c.audibleForSeconds })
            EXPECT_NEAR (levelAt (pedalled, seconds), levelAt (held, seconds), 0.01) << seconds;

        // Without it the key-up ends the note and its key-up sound well within half a second.
        const auto released = player.hold ({ 60 }, 100, framesAt (2.0), framesAt (1.0));
        EXPECT_GT (rmsDb (released, framesAt (1.0), 2400), peak - 40.0);
        EXPECT_LT (rmsDb (released, framesAt (1.5), 4800), peak - 80.0);
    }
}

TEST (BuiltInPacks, BassRingsLongerThanTreble)
{
    using namespace PackMeasure;
    for (const auto& pack : PackPlayer::builtInPacks())
    {
        SCOPED_TRACE (pack.id);
        PackPlayer player (pack);

        // dB per second over two passes of the loop after the first second.
        const auto fall = [&] (int note)
        {
            const auto window = (int) std::lround (loopFrames (player.regionFor (note, 100), note));
            const auto held = player.hold ({ note }, 100, framesAt (1.0) + 2 * window);
            return (rmsDb (held, framesAt (1.0) + window, window) - rmsDb (held, framesAt (1.0), window)) * PackPlayer::kRate / window;
        };

        const auto bass = fall (36), middle = fall (60), treble = fall (84);
        EXPECT_LT (bass, 0.0);
        EXPECT_GT (bass, middle);
        EXPECT_GT (middle, treble);
    }
}

TEST (BuiltInPacks, LoopWrapsAreSeamlessAndInTune)
{
    using namespace PackMeasure;
    for (const auto& pack : PackPlayer::builtInPacks())
    {
        SCOPED_TRACE (pack.id);
        PackPlayer player (pack);

        // Keys on a sampled key and between two, so that the loop is read at fractional steps.
        for (const auto note : { 37, 61, 84 })
        {
            SCOPED_TRACE (note);
            const auto& region = player.regionFor (note, 100);
            ASSERT_GE (region.loopStart, 0);
            const auto speed = PackPlayer::speedOf (region, note);
            const auto pass = loopFrames (region, note);
            const auto firstWrap = (double) (region.loopEnd + 1) / speed;
            const auto held = player.hold ({ note }, 100, (int) (firstWrap + 2.5 * pass));

            const auto hz = juce::MidiMessage::getMidiNoteInHertz (note);
            const auto near = juce::jmax (480, (int) (2.0 * PackPlayer::kRate / hz));
            for (int k = 0; k < 2; ++k)
            {
                const auto wrap = (int) std::lround (firstWrap + k * pass);
                const auto [atWrap, around] = stepsAtAndAround (held, wrap - 3, wrap + 4, near);
                EXPECT_LE (atWrap, around) << "wrap " << k;
            }

            // In tune before, across and after the first wrap, each over one whole pass.
            const auto wrap = (int) std::lround (firstWrap);
            const auto half = (int) (pass / 2.0);
            for (const auto from : { wrap - 2 * half, wrap - half, wrap })
                EXPECT_NEAR (pitchHz (held, hz, from, from + 2 * half), hz, hz * 0.001) << from;
        }
    }
}

TEST (BuiltInPacks, KeyUpStartsTheReleaseWithoutAClick)
{
    using namespace PackMeasure;
    for (const auto& pack : PackPlayer::builtInPacks())
    {
        SCOPED_TRACE (pack.id);
        PackPlayer player (pack);
        for (const auto note : { 36, 60, 84 })
        {
            SCOPED_TRACE (note);
            const auto keyUp = framesAt (1.5) + 37;
            const auto released = player.hold ({ note }, 100, framesAt (2.0), keyUp);
            const auto [atKeyUp, around] = stepsAtAndAround (released, keyUp, keyUp + 48, 960);
            EXPECT_LE (atKeyUp, around);
            EXPECT_GT (atKeyUp, 0.0f);
        }
    }
}
