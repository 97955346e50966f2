#include "engine/instruments/InstrumentCatalogue.h"
#include "sfz/Sfizz.h"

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
