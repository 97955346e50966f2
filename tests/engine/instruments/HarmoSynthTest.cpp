#include "engine/instruments/HarmoSynth.h"
#include "engine/instruments/HarmoVoice.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double kSynthRate = 48000.0;

juce::MidiBuffer noteOn (int note, juce::uint8 velocity, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    return midi;
}

/** Renders `numSamples` of stereo output, in blocks of 512, with `midi` in the first block. */
juce::AudioBuffer<float> render (HarmoSynth& synth, const juce::MidiBuffer& midi, int numSamples)
{
    constexpr int kBlock = 512;
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    for (int start = 0; start < numSamples; start += kBlock)
    {
        const auto length = std::min (kBlock, numSamples - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, length);
        synth.renderNextBlock (block, start == 0 ? midi : juce::MidiBuffer(), 0, length);
    }

    return out;
}

int activeVoices (HarmoSynth& synth)
{
    int count = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        count += synth.getVoice (i)->isVoiceActive() ? 1 : 0;

    return count;
}

bool isPlaying (HarmoSynth& synth, int note)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->getCurrentlyPlayingNote() == note)
            return true;

    return false;
}

/** Amplitude of the sine at `frequency` in out[start, start + length). */
double amplitudeAt (const juce::AudioBuffer<float>& out, double frequency, int start, int length)
{
    std::complex<double> sum;

    for (int i = 0; i < length; ++i)
        sum += (double) out.getSample (0, start + i)
               * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (start + i) / kSynthRate);

    return 2.0 * std::abs (sum) / length;
}

double peakIn (const juce::AudioBuffer<float>& out, int start, int end)
{
    return out.getMagnitude (0, start, end - start);
}

/** The largest step from one sample to the next in out[start, end). */
double largestStep (const juce::AudioBuffer<float>& out, int start, int end)
{
    double largest = 0.0;
    for (int i = std::max (1, start); i < end; ++i)
        largest = std::max (largest, (double) std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
    return largest;
}

class HarmoSynthTest : public ::testing::Test
{
protected:
    void SetUp() override { synth.setCurrentPlaybackSampleRate (kSynthRate); }

    HarmoSynth synth;
};
} // namespace

TEST_F (HarmoSynthTest, HasTwelveVoicesAndItsVolumeDefault)
{
    EXPECT_EQ (synth.getNumVoices(), 12);
    EXPECT_EQ (synth.getNumSounds(), 1);
    EXPECT_FLOAT_EQ (synth.synthVolume.load(), 0.7f);
}

// A model of the voice written out from its description, sample by sample: linear envelopes
// (loudness 2 ms up then down over the decay time; index 1 ms up then down to its sustain over
// 0.35 of the decay time), a carrier phase-modulated 3 radians deep at full index, an octave.
TEST_F (HarmoSynthTest, NoteRendersItsPartialsAndEnvelope)
{
    synth.synthVolume = 1.0f;
    constexpr int kLength = 9600;
    const auto out = render (synth, noteOn (69, 127), kLength);

    EXPECT_EQ (out.getSample (0, 0), 0.0f) << "all phases start at 0";

    const double f = 440.0, k = 48.0 / 87.0, d = 2.5 - 1.5 * k, mix = 0.2 * k + 0.15;
    const double attack = 0.002 * kSynthRate, indexAttack = 0.001 * kSynthRate;
    const double decayPerSample = 1.0 / (d * kSynthRate);
    const double indexSustain = 0.08, indexDecayPerSample = (1.0 - indexSustain) / (0.35 * d * kSynthRate);
    double amp = 0.0, index = 0.0, maxError = 0.0;
    int peakSample = -1;

    for (int i = 0; i < kLength; ++i)
    {
        const bool indexRising = i < (int) indexAttack;
        index = indexRising ? (i + 1) / indexAttack : std::max (indexSustain, index - indexDecayPerSample);
        const bool ampRising = i < (int) attack;
        amp = ampRising ? (i + 1) / attack : amp - decayPerSample;

        if (! ampRising && peakSample < 0)
            peakSample = i - 1;

        const double t = juce::MathConstants<double>::twoPi * f * i / kSynthRate;
        const double expected = amp * HarmoVoice::kVoiceLevel * (std::sin (t + 3.0 * index * std::sin (t)) + mix * std::sin (2.0 * t));

        maxError = std::max (maxError, std::abs (expected - out.getSample (0, i)));
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "both channels carry the voice";
    }

    EXPECT_LT (maxError, 2.0e-3);
    EXPECT_NEAR (peakSample / kSynthRate, 0.002, 1.0 / kSynthRate);
}

// With the modulation index settled (after about 0.35 of the decay), the tone is the carrier
// plus its octave at the key's mix; a soft note keeps the index near 0 so the octave is clean.
TEST_F (HarmoSynthTest, OctaveMixGrowsUpTheKeyboard)
{
    struct Case
    {
        int note;
        double mix;
        double windowStartSeconds;
        int windowLength;
    };
    const Case cases[] { { 69, 0.2 * 48.0 / 87.0 + 0.15, 0.8, 4800 }, // 44 and 88 whole cycles
                         { 21, 0.15, 1.0, 19200 } };                  // 11 and 22 whole cycles

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        synth.allNotesOff (0, false);
        const auto start = (int) (c.windowStartSeconds * kSynthRate);
        const auto out = render (synth, noteOn (c.note, 1), start + c.windowLength);
        const auto f = juce::MidiMessage::getMidiNoteInHertz (c.note);

        const auto carrier = amplitudeAt (out, f, start, c.windowLength);
        const auto octave = amplitudeAt (out, 2.0 * f, start, c.windowLength);

        EXPECT_GT (carrier, 1.0e-3);
        EXPECT_NEAR (octave / carrier, c.mix, 0.01);
    }

    EXPECT_FLOAT_EQ (HarmoVoice::octaveMixFor (108), 0.35f);
}

// A held note dies away by itself after its decay time but keeps its voice until released; the
// release is then immediate because the level is already 0.
TEST_F (HarmoSynthTest, HeldNoteDecaysOverItsKeysTimeAndKeepsItsVoice)
{
    struct Case
    {
        int note;
        double decaySeconds;
    };
    const Case cases[] { { 21, 2.5 }, { 108, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        synth.allNotesOff (0, false);
        EXPECT_NEAR (HarmoVoice::decaySecondsFor (c.note), c.decaySeconds, 1.0e-9);

        const auto end = (int) ((c.decaySeconds + 0.05) * kSynthRate);
        const auto out = render (synth, noteOn (c.note, 100), end);
        const auto nearEnd = (int) ((c.decaySeconds - 0.05) * kSynthRate);
        const auto silentFrom = (int) ((c.decaySeconds + 0.003) * kSynthRate);

        EXPECT_GT (peakIn (out, nearEnd - 2400, nearEnd), 1.0e-3) << "still sounding shortly before the end";
        EXPECT_EQ (peakIn (out, silentFrom, end), 0.0f) << "silent after the decay";
        EXPECT_TRUE (isPlaying (synth, c.note)) << "the held key keeps its voice";

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, c.note), 0);
        render (synth, off, 64);
        EXPECT_FALSE (isPlaying (synth, c.note)) << "released at once";
    }
}

TEST_F (HarmoSynthTest, ReleaseTailsOffOverTwoTenthsOfASecond)
{
    render (synth, noteOn (60, 100), 4800);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

    const auto tail = render (synth, off, (int) (0.19 * kSynthRate));
    EXPECT_GT (peakIn (tail, tail.getNumSamples() - 480, tail.getNumSamples()), 0.0f);
    EXPECT_TRUE (isPlaying (synth, 60));

    render (synth, {}, (int) (0.02 * kSynthRate));
    EXPECT_FALSE (isPlaying (synth, 60));
}

TEST_F (HarmoSynthTest, ThirteenthNoteStealsAVoice)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 12; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100), i);

    render (synth, midi, 512);
    ASSERT_EQ (activeVoices (synth), 12);

    render (synth, noteOn (80, 100), 512);

    int stillPlaying = 0;

    for (int i = 0; i < 12; ++i)
        stillPlaying += isPlaying (synth, 48 + i) ? 1 : 0;

    EXPECT_TRUE (isPlaying (synth, 80));
    EXPECT_EQ (stillPlaying, 11);
    EXPECT_EQ (activeVoices (synth), 12);
}

// With every voice busy, a new note takes the oldest voice in this order: one already playing the
// note, a released one, one only the pedal holds, any other; the lowest and the highest held
// notes go last.
TEST_F (HarmoSynthTest, StealsInJucesOrderSparingTheOutermostHeldNotes)
{
    constexpr int kPedalDown = -1;
    const std::vector<int> chromatic { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59 };

    struct Case
    {
        const char* name;
        std::vector<int> struck; // oldest first, one block apart
        std::vector<int> lifted; // keys released in this order, kPedalDown puts the pedal down
        int stolen;
        int newNote = 80;
        int newChannel = 1;
    };
    const Case cases[] {
        { "oldest held after the lowest", chromatic, {}, 49 },
        { "outermost struck first", { 59, 48, 53, 50, 51, 52, 49, 54, 55, 56, 57, 58 }, {}, 53 },
        { "a released voice first", chromatic, { 56, 54 }, 54 },
        { "released before an older one the pedal holds", chromatic, { 54, kPedalDown, 50 }, 54 },
        { "then one only the pedal holds", chromatic, { kPedalDown, 57, 55 }, 55 },
        { "a released lowest note is not spared", chromatic, { 48 }, 48 },
        { "a voice playing the new note before any other", chromatic, {}, 55, 55, 2 }, // another channel: not stopped first
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        synth.allNotesOff (0, false);
        render (synth, juce::MidiBuffer { juce::MidiMessage::controllerEvent (1, 64, 0) }, 512);

        for (const auto note : c.struck)
            render (synth, noteOn (note, 100), 512);

        juce::MidiBuffer lift;
        int position = 0;

        for (const auto note : c.lifted)
            lift.addEvent (note == kPedalDown ? juce::MidiMessage::controllerEvent (1, 64, 127) : juce::MidiMessage::noteOff (1, note), position++);

        render (synth, lift, 512);
        ASSERT_EQ (activeVoices (synth), 12) << "every voice still sounds";

        juce::MidiBuffer strike;
        strike.addEvent (juce::MidiMessage::noteOn (c.newChannel, c.newNote, (juce::uint8) 100), 0);
        render (synth, strike, 512);
        EXPECT_TRUE (isPlaying (synth, c.newNote));
        EXPECT_EQ (activeVoices (synth), 12);

        for (const auto note : c.struck)
            EXPECT_EQ (isPlaying (synth, note), note != c.stolen || note == c.newNote) << note;
    }
}

TEST_F (HarmoSynthTest, NoVoiceIsStolenForASoundNoVoiceCanPlay)
{
    render (synth, noteOn (60, 100), 512);

    struct OtherSound final : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };
    OtherSound other;
    EXPECT_EQ (synth.findVoiceToSteal (&other, 1, 60), nullptr);
    EXPECT_NE (synth.findVoiceToSteal (synth.getSound (0).get(), 1, 60), nullptr);
}

TEST_F (HarmoSynthTest, VolumeScalesTheOutputAndWheelsChangeNothing)
{
    const auto reference = render (synth, noteOn (64, 90), 4096);

    synth.allNotesOff (0, false);
    synth.synthVolume = 0.35f;
    const auto half = render (synth, noteOn (64, 90), 4096);

    synth.allNotesOff (0, false);
    synth.synthVolume = 0.7f;
    auto withWheels = noteOn (64, 90);
    withWheels.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 10);
    withWheels.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 20);
    const auto wheeled = render (synth, withWheels, 4096);

    ASSERT_GT (reference.getMagnitude (0, 0, 4096), 0.1f);

    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_NEAR (half.getSample (0, i), 0.5f * reference.getSample (0, i), 1.0e-6f) << i;
        ASSERT_EQ (wheeled.getSample (0, i), reference.getSample (0, i)) << i;
    }
}

TEST_F (HarmoSynthTest, RenderingAllocatesNothing)
{
    juce::AudioBuffer<float> out (2, 512);
    render (synth, noteOn (60, 100), 512); // warm up

    juce::MidiBuffer midi;

    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i * 3, (juce::uint8) 100), i * 20);

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 400);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40), 450);

    // 16 notes on 12 voices: four steals, each after the first would find freed scratch storage.
    const juce::MidiBuffer none;
    ScopedAllocationCount allocations;

    for (int block = 0; block < 32; ++block)
    {
        out.clear();
        synth.renderNextBlock (out, block == 0 ? midi : none, 0, 512);
    }

    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (activeVoices (synth), 12);
}

// All sound off (120) silences a chord at once, held and pedalled or already releasing, with a
// fade of 2 ms (never a cut: no step between samples beyond what the chord took before), and
// frees its voices for the next note; all notes off (123) lets it release over its usual two
// tenths of a second.
TEST_F (HarmoSynthTest, AllSoundOffSilencesAtOnceWhileAllNotesOffReleases)
{
    struct Case
    {
        int controller;
        bool keysReleased; // the chord rings out in its release; otherwise held and pedalled
    };

    for (const auto& c : { Case { 120, false }, Case { 120, true }, Case { 123, false } })
    {
        SCOPED_TRACE (juce::String (c.controller) + (c.keysReleased ? ", keys released" : ", keys held"));
        juce::MidiBuffer on;
        for (int note : { 60, 64, 67 })
            on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        if (c.keysReleased)
            for (int note : { 60, 64, 67 })
                on.addEvent (juce::MidiMessage::noteOff (1, note), 4000);
        else
            on.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1);

        // The controller comes where the chord is furthest from zero, found in a twin's output,
        // so that a cut there would step by most of its level.
        HarmoSynth twin, chord;
        int at = 256;
        for (auto* synth : { &twin, &chord })
        {
            synth->setCurrentPlaybackSampleRate (kSynthRate);
            render (*synth, on, 4800);
        }
        const auto untouched = render (twin, {}, 512);
        for (int i = 256; i < 512; ++i)
            if (std::abs (untouched.getSample (0, i)) > std::abs (untouched.getSample (0, at)))
                at = i;

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, 0), at);
        const auto after = render (chord, off, (int) (0.2 * kSynthRate));
        const auto tenMs = (int) (0.010 * kSynthRate);

        EXPECT_GT (peakIn (after, at - 100, at), 0.02) << "the chord sounded up to the controller";
        if (c.controller == 120)
        {
            EXPECT_LT (juce::Decibels::gainToDecibels (peakIn (after, at + tenMs, after.getNumSamples())), -90.0f);
            EXPECT_LE (largestStep (after, at, at + tenMs), 1.1 * largestStep (after, 0, at)) << "the chord was cut, not faded";
            EXPECT_EQ (activeVoices (chord), 0);

            const auto next = render (chord, noteOn (69, 110), 4800);
            EXPECT_TRUE (isPlaying (chord, 69));
            EXPECT_GT (peakIn (next, 0, 4800), 0.05) << "a note after the silence did not sound";
        }
        else
        {
            EXPECT_GT (peakIn (after, at + 5 * tenMs, at + 6 * tenMs), 0.01) << "the release was cut";
        }
    }
}
