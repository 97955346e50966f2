#include "AnalyserTestSupport.h"

#include "engine/instruments/HarmoSynth.h"
#include "widgets/analysis/PeakReadout.h"
#include "widgets/analysis/SpectrumGeometry.h"
#include "widgets/analysis/SpectrumWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kReadoutRate = 48000.0;
constexpr int kReadoutTickFrames = 800; // a sixtieth of a second

/** A spectrum over its own tap, ticked a sixtieth of a second apart. */
struct Readout
{
    explicit Readout (double rate = kReadoutRate)
        : feed (rate)
        , widget (feed.tap, cpu.board, noCompare(), { [this]
                                                      { return nowMs += 1000.0 / 60.0; },
                                                      [this]
                                                      { return (juce::uint32) nowMs; } })
    {
        widget.setSize (300, 150);
    }

    CpuBoard cpu;
    TapFeeder feed;
    double nowMs = 1000.0;
    SpectrumWidget widget;
};

/** What a tuner may be off by: 1 Hz or 5 cents, whichever is larger. */
double allowedHz (double hz)
{
    return juce::jmax (1.0, hz * (std::pow (2.0, 5.0 / 1200.0) - 1.0));
}

/** The letter name and octave of the note nearest `hz`. */
juce::String nearestNote (double hz)
{
    return SpectrumGeometry::noteText ((float) hz).upToFirstOccurrenceOf (" ", false, false);
}

/** The hertz the readout text shows; -1 when it shows none. */
double shownHz (const juce::String& text)
{
    const auto number = text.fromFirstOccurrenceOf ("  ", false, false).upToFirstOccurrenceOf (" Hz", false, false);
    return number.containsOnly ("0123456789") && number.isNotEmpty() ? number.getDoubleValue() : -1.0;
}

/** Checks a readout against a partial at `hz`: the note nearest it, and the frequency within a
    tuner's tolerance (the text, in whole hertz, within that and half a hertz). */
void expectReads (const SpectrumWidget& widget, double hz)
{
    const auto text = widget.noteReadout();
    EXPECT_EQ (text.upToFirstOccurrenceOf (" ", false, false), nearestNote (hz)) << text;
    EXPECT_NEAR (shownHz (text), hz, allowedHz (hz) + 0.5) << text;
}
} // namespace

TEST (PeakReadout, SteadyTonesFrom41HzUpReadTheirNoteWithinATunersTolerance)
{
    const double tones[] { 41.2, 55.0, 87.31, 110.0, 220.0, 440.0, 1000.0, 4186.0 };
    const double levelsDb[] { -6.0, -30.0 };
    for (const auto rate : { 48000.0, 44100.0 })
        for (const auto hz : tones)
            for (const auto db : levelsDb)
            {
                SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (db) + " dBFS, " + juce::String (rate));
                Readout r (rate);
                r.feed.sine (hz, 4 * kReadoutTickFrames, (float) juce::Decibels::decibelsToGain (db));
                r.feed.sine (hz, PeakReadout::kSize, (float) juce::Decibels::decibelsToGain (db));
                r.widget.audioTick();
                expectReads (r.widget, hz);
            }
}

TEST (PeakReadout, ChordsFromTheSynthReadOneOfTheirPartials)
{
    // Each chord's notes; the readout must name a partial the synth really plays (its voice
    // sounds whole harmonics of each note), never a frequency between two of them.
    struct Chord
    {
        const char* name;
        std::vector<int> notes;
    };
    const Chord chords[] { { "Am7", { 57, 60, 64, 67 } }, { "Fmaj7", { 53, 57, 60, 64 } }, { "C", { 48, 52, 55, 60 } }, { "E7 low", { 40, 44, 47, 50 } } };
    for (const auto& chord : chords)
    {
        SCOPED_TRACE (chord.name);
        HarmoSynth synth;
        synth.setCurrentPlaybackSampleRate (kReadoutRate);
        Readout r;
        juce::MidiBuffer strike;
        for (const auto note : chord.notes)
            strike.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        juce::AudioBuffer<float> block (2, kReadoutTickFrames);
        int read = 0;
        for (int tick = 0; tick < 60; ++tick)
        {
            block.clear();
            synth.renderNextBlock (block, tick == 0 ? strike : juce::MidiBuffer(), 0, kReadoutTickFrames);
            r.feed.tap.write (block.getReadPointer (0), block.getReadPointer (1), kReadoutTickFrames);
            r.widget.audioTick();
            if (tick < 20)
                continue; // a full window of the held chord
            const auto text = r.widget.noteReadout();
            if (text.isEmpty())
                continue;
            ++read;
            const auto hz = (double) r.widget.spectrumReadout().frequency();
            auto nearest = 0.0;
            for (const auto note : chord.notes)
                for (int harmonic = 1; harmonic <= 8; ++harmonic)
                {
                    const auto partial = harmonic * juce::MidiMessage::getMidiNoteInHertz (note);
                    if (std::abs (partial - hz) < std::abs (nearest - hz))
                        nearest = partial;
                }
            SCOPED_TRACE (text);
            EXPECT_NEAR (hz, nearest, allowedHz (nearest));
            EXPECT_EQ (text.upToFirstOccurrenceOf (" ", false, false), nearestNote (nearest));
        }
        // A held chord of clear partials is read, not hidden.
        EXPECT_GT (read, 30);
    }
}

TEST (PeakReadout, NoiseAndSilenceNameNoNote)
{
    for (const auto level : { 0.5f, 0.01f })
    {
        SCOPED_TRACE (level);
        Readout r;
        juce::Random random (86);
        for (int tick = 0; tick < 40; ++tick)
        {
            r.feed.block (kReadoutTickFrames, [&] (int)
                          {
                              const auto v = level * (2.0f * random.nextFloat() - 1.0f);
                              return std::pair { v, v }; });
            r.widget.audioTick();
            if (tick >= 20)
                EXPECT_EQ (r.widget.noteReadout(), juce::String()) << tick;
        }
    }

    // A tone fading into silence: once below -82 dB nothing is named.
    Readout r;
    r.feed.sine (440.0, PeakReadout::kSize, 0.5f);
    r.widget.audioTick();
    EXPECT_EQ (r.widget.noteReadout(), "A4  440 Hz");
    r.feed.sine (440.0, PeakReadout::kSize, (float) juce::Decibels::decibelsToGain (-85.0));
    r.widget.audioTick();
    EXPECT_EQ (r.widget.noteReadout(), juce::String());

    // The switch hides the readout.
    r.feed.sine (440.0, PeakReadout::kSize, 0.5f);
    r.widget.showNote = false;
    r.widget.audioTick();
    EXPECT_EQ (r.widget.noteReadout(), juce::String());
}

// The readout places the peak between bins from its neighbours' magnitudes: a steady tone anywhere
// between two bins reads within a small fraction of a hertz of its own frequency. (Placed from
// their powers instead, the same tones read up to 0.39 Hz off, which a tuner's tolerance hides.)
TEST (PeakReadout, ATonesFrequencyAnywhereBetweenBinsReadsWithinTwoHundredthsOfAHertz)
{
    std::vector<float> samples ((size_t) PeakReadout::kSize);
    PeakReadout readout;
    for (const auto rate : { 48000.0, 44100.0 })
    {
        const auto binHz = rate / PeakReadout::kSize;
        for (const auto bin : { 30, 150, 1400 })
            for (int tenth = 0; tenth < 10; ++tenth)
            {
                const auto hz = (bin + tenth / 10.0) * binHz;
                SCOPED_TRACE (juce::String (hz, 3) + " Hz at " + juce::String (rate));
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate + 0.3));
                readout.process (samples.data(), (int) samples.size(), rate);
                EXPECT_NEAR (readout.frequency(), hz, 0.02);
            }
    }
}
