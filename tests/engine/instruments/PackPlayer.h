#pragma once

#include "engine/instruments/InstrumentCatalogue.h"
#include "engine/instruments/SampledInstrument.h"
#include "sfz/Parser.h"

#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

/** Plays a built-in pack through the sampled instrument, dry (no reverb), at 48 kHz, and reads
    what its .sfz file promises for a key. */
class PackPlayer
{
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    /** The built-in packs as the catalogue lists them, the synth left out. */
    static std::vector<InternalInstrument> builtInPacks()
    {
        auto all = InstrumentCatalogue::available (TestPaths::appFolder().getChildFile ("Resources/Instruments"),
                                                   TestPaths::freshFolder ("no-user-packs"));
        all.erase (std::remove_if (all.begin(), all.end(), [] (const auto& i)
                                   { return i.file == juce::File(); }),
                   all.end());
        return all;
    }

    explicit PackPlayer (const InternalInstrument& pack)
        : file (pack.file)
    {
        instrument.reverbWet = 0.0f;
        instrument.prepare (kRate, kBlock);
        instrument.loadPack (pack.id, pack.file);
        EXPECT_TRUE (pumpMessagesUntil ([this]
                                        { return ! instrument.loading.load(); },
                                        20000));
        EXPECT_TRUE (instrument.loaded.load()) << pack.id;
        EXPECT_TRUE (sfz::Parser::parse (file.loadFileAsString(), parsed).wasOk());
    }

    /** Renders numFrames (left channel); `events` adds MIDI for the block starting at a frame. */
    std::vector<float> render (int numFrames, const std::function<void (int blockStart, juce::MidiBuffer&)>& events)
    {
        std::vector<float> out ((size_t) numFrames);
        juce::MidiBuffer midi;
        for (int start = 0; start < numFrames; start += kBlock)
        {
            midi.clear();
            events (start, midi);
            const auto n = juce::jmin (kBlock, numFrames - start);
            if (instrument.renderBlock (midi, n) != SampledInstrument::Rendered::sampler)
            {
                ADD_FAILURE() << "the pack did not render";
                return out;
            }
            std::copy_n (instrument.renderBuffer.getReadPointer (0), n, out.begin() + start);
        }
        return out;
    }

    /** Holds the notes from frame 0; releases them at releaseAt (-1: never), with the pedal down
        from the start when pedal is set. */
    std::vector<float> hold (std::vector<int> notes, int velocity, int numFrames, int releaseAt = -1, bool pedal = false)
    {
        instrument.engine->allSoundOff();
        return render (numFrames, [&] (int start, juce::MidiBuffer& midi)
                       {
            if (start == 0 && pedal)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            for (const auto note : notes)
            {
                if (start == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
                if (releaseAt >= start && releaseAt < start + kBlock)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), releaseAt - start);
            } });
    }

    /** The attack region that plays a key at a velocity. */
    const sfz::Region& regionFor (int note, int velocity) const
    {
        for (const auto& r : parsed.regions)
            if (r.trigger == sfz::Trigger::attack && r.matches (note, velocity))
                return r;
        ADD_FAILURE() << "no region for " << note;
        return parsed.regions.front();
    }

    /** Engine frames per frame of the region's sample when it plays this key. */
    static double speedOf (const sfz::Region& r, int note)
    {
        return std::pow (2.0, (float) (note - r.keyCenter) * r.pitchKeytrackCents / 1200.0) * 44100.0 / kRate;
    }

    const juce::File file;
    SampledInstrument instrument;
    sfz::ParsedInstrument parsed;
};

/** Signal measures on rendered frames. */
namespace PackMeasure
{
inline int framesAt (double seconds) { return (int) std::lround (seconds * PackPlayer::kRate); }

inline double rmsDb (const std::vector<float>& x, int from, int numFrames)
{
    double sum = 0.0;
    for (int i = from; i < from + numFrames; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (sum / numFrames + 1.0e-30);
}

/** The loudest 10 ms of the range, in dB. */
inline double peakDb (const std::vector<float>& x, int from, int to)
{
    auto best = -300.0;
    for (int i = from; i + 480 <= to; i += 120)
        best = juce::jmax (best, rmsDb (x, i, 480));
    return best;
}

/** The largest sample-to-sample step in [from, to). */
inline float largestStep (const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = juce::jmax (1, from); i < juce::jmin (to, (int) x.size()); ++i)
        step = juce::jmax (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}
/** The largest step within [from, to), and the largest within `around` frames on either side:
    a click is a step that stands out from the signal's own steps near it. */
inline std::pair<float, float> stepsAtAndAround (const std::vector<float>& x, int from, int to, int around)
{
    return { largestStep (x, from, to), juce::jmax (largestStep (x, from - around, from), largestStep (x, to, to + around)) };
}
} // namespace PackMeasure
