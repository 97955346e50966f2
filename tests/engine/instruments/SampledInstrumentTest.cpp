#include "engine/instruments/SampledInstrument.h"

#include "support/AllocationCounter.h"
#include "support/FixturePack.h"
#include "support/TestWait.h"
#include "support/ThreadWakeups.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
constexpr int kWaitMs = 10000;

/** Lets every load end and every posted completion arrive. */
void settle (SampledInstrument& instrument)
{
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! instrument.loaderBusy(); },
                                    kWaitMs));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

struct Completion
{
    juce::String id;
    bool ok;
    bool operator== (const Completion& other) const { return id == other.id && ok == other.ok; }
};

juce::File makePack (const FixturePack& pack, const juce::String& name, float level, int numSamples = 1)
{
    juce::String text = "<group> amp_veltrack=0 pitch_keytrack=0\n";
    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = name + juce::String (i) + ".wav";
        pack.wav (sample, FixturePack::constant (level, 48000));
        text << "<region> sample=" << sample << " lokey=" << i << " hikey=" << (i == numSamples - 1 ? 127 : i) << "\n";
    }
    return pack.sfz (name + ".sfz", text);
}

bool isHeldElsewhere (juce::CriticalSection& lock)
{
    if (! lock.tryEnter())
        return true;
    lock.exit();
    return false;
}

/** Loads the pack and waits until it has loaded; false when it failed or took too long. */
bool loadAndWait (SampledInstrument& instrument, const juce::String& id, const juce::File& file)
{
    bool done = false;
    instrument.onLoaded = [&] (const juce::String&, bool ok)
    { done = ok; };
    instrument.loadPack (id, file);
    const auto loaded = pumpMessagesUntil ([&]
                                           { return done; },
                                           kWaitMs);
    instrument.onLoaded = nullptr;
    return loaded;
}

float renderPeak (SampledInstrument& instrument, int numFrames = 256)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    if (instrument.renderBlock (midi, numFrames) != SampledInstrument::Rendered::sampler)
        return -1.0f;
    return instrument.renderBuffer.getMagnitude (0, 0, numFrames);
}
} // namespace

TEST (SampledInstrument, LoadsAPackAndReportsOnce)
{
    FixturePack pack ("instrument-load");
    const auto file = makePack (pack, "a", 0.5f);

    SampledInstrument instrument;
    instrument.reverbWet = 0.0f;
    std::vector<Completion> completions;
    instrument.onLoaded = [&] (const juce::String& id, bool ok)
    { completions.push_back ({ id, ok }); };

    EXPECT_EQ (renderPeak (instrument), -1.0f); // nothing loaded: the synth stands in

    {
        const juce::ScopedLock jobWaits (instrument.lock);
        instrument.loadPack ("a", file);
        EXPECT_TRUE (instrument.loading.load());
        EXPECT_FALSE (instrument.loaded.load());
        EXPECT_EQ (instrument.currentId, "a");
    }

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! completions.empty(); },
                                    kWaitMs));
    settle (instrument);
    EXPECT_EQ (completions, (std::vector<Completion> { { "a", true } }));
    EXPECT_TRUE (instrument.loaded.load());
    EXPECT_FALSE (instrument.loading.load());
    EXPECT_EQ (instrument.engine->getNumVoices(), SampledInstrument::kNumVoices);
    EXPECT_GE (instrument.renderBuffer.getNumSamples(), 1024);
    EXPECT_NEAR (renderPeak (instrument), 0.5f, 1.0e-3f);
    EXPECT_EQ (renderPeak (instrument, 4096), -1.0f); // longer than the render buffer
}

// The loader's thread sleeps between loads: once a pack has loaded it does not wake while nothing
// is asked for (a pool thread looking for work every half second woke three times in the 1.5 s
// this waits), and the next request still finds it.
TEST (SampledInstrument, TheLoaderSleepsUntilTheNextRequest)
{
    FixturePack pack ("instrument-loader-rest");
    const auto first = makePack (pack, "a", 0.5f);
    const auto second = makePack (pack, "b", 0.25f);

    SampledInstrument instrument;
    instrument.reverbWet = 0.0f;
    ASSERT_TRUE (loadAndWait (instrument, "a", first));
    settle (instrument);

    const auto before = threadWakeups ("Pack loader");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    EXPECT_LE (threadWakeups ("Pack loader") - before, 1);

    ASSERT_TRUE (loadAndWait (instrument, "b", second));
    settle (instrument);
    EXPECT_NEAR (renderPeak (instrument), 0.25f, 1.0e-3f);
}

TEST (SampledInstrument, AFailedLoadLeavesTheSynthSounding)
{
    FixturePack pack ("instrument-fail");
    const auto file = pack.sfz ("broken.sfz", "<region> sample=nowhere.wav");

    SampledInstrument instrument;
    std::vector<Completion> completions;
    instrument.onLoaded = [&] (const juce::String& id, bool ok)
    { completions.push_back ({ id, ok }); };
    instrument.loadPack ("broken", file);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! completions.empty(); },
                                    kWaitMs));
    settle (instrument);

    EXPECT_EQ (completions, (std::vector<Completion> { { "broken", false } }));
    EXPECT_FALSE (instrument.loaded.load());
    EXPECT_FALSE (instrument.loading.load());
    EXPECT_EQ (renderPeak (instrument), -1.0f);
}

TEST (SampledInstrument, FollowsTheChoiceAndSupersedesOlderRequests)
{
    FixturePack pack ("instrument-follow");
    const std::vector<InternalInstrument> list { { "synth", "Synth", {} },
                                                 { "a", "A", makePack (pack, "a", 0.25f, 40) },
                                                 { "b", "B", makePack (pack, "b", 0.5f, 40) } };

    SampledInstrument instrument;
    instrument.reverbWet = 0.0f;
    std::vector<Completion> completions;
    instrument.onLoaded = [&] (const juce::String& id, bool ok)
    { completions.push_back ({ id, ok }); };

    // A then B at once: only B's completion arrives, and B is what plays.
    instrument.follow ("a", list);
    instrument.follow ("b", list);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! completions.empty(); },
                                    kWaitMs));
    settle (instrument);
    EXPECT_EQ (completions, (std::vector<Completion> { { "b", true } }));
    EXPECT_NEAR (renderPeak (instrument), 0.5f, 1.0e-3f);

    // The pack already loaded: nothing is queued and no completion comes.
    const auto generationBefore = instrument.generation.load();
    instrument.follow ("b", list);
    EXPECT_EQ (instrument.generation.load(), generationBefore);
    settle (instrument);
    EXPECT_EQ (completions.size(), 1u);

    {
        // The pack already loading (its job waits for the lock): likewise.
        const juce::ScopedLock jobWaits (instrument.lock);
        instrument.follow ("a", list);
        instrument.follow ("a", list);
        EXPECT_EQ (instrument.generation.load(), generationBefore + 1);

        // The synth while it loads: the load's result is dropped and nothing is playable.
        instrument.follow ("synth", list);
        EXPECT_FALSE (instrument.loading.load());
        EXPECT_EQ (instrument.currentId, "");
    }
    settle (instrument);
    EXPECT_EQ (completions.size(), 1u);
    EXPECT_FALSE (instrument.loaded.load());
    EXPECT_EQ (renderPeak (instrument), -1.0f);

    // Unknown ids and packs that are not installed count as the synth.
    instrument.follow ("b", list);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return completions.size() == 2; },
                                    kWaitMs));
    for (const auto* id : { "nonsense", "B", "cp80" })
    {
        instrument.follow (id, list);
        EXPECT_FALSE (instrument.loaded.load());
        EXPECT_EQ (instrument.currentId, "");
    }
    settle (instrument);
    EXPECT_EQ (completions.size(), 2u);
}

TEST (SampledInstrument, TheAudioThreadNeverWaitsForALoad)
{
    FixturePack pack ("instrument-busy");
    const auto file = makePack (pack, "a", 0.5f);
    SampledInstrument instrument;
    int completions = 0;
    instrument.onLoaded = [&] (const juce::String&, bool)
    { ++completions; };
    instrument.loadPack ("a", file);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return completions == 1; },
                                    kWaitMs));

    // Not loading: a prepare applies at once.
    instrument.prepare (96000.0, 256);
    EXPECT_EQ (instrument.engine->getSampleRate(), 96000.0f);

    // A prepare while the loader holds the lock: its try-lock fails, the job applies the new
    // rate and block size when it gets there; meanwhile the audio thread does not wait.
    {
        const juce::ScopedLock loaderHoldsIt (instrument.lock);
        instrument.loadPack ("a", file);
        std::thread other ([&]
                           {
            instrument.prepare (44100.0, 2048);
            EXPECT_EQ (renderPeak (instrument), -1.0f); });
        other.join();
        EXPECT_EQ (instrument.engine->getSampleRate(), 96000.0f);
    }
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return completions == 2; },
                                    kWaitMs));
    EXPECT_EQ (instrument.engine->getSampleRate(), 44100.0f);
    EXPECT_EQ (instrument.engine->getSamplesPerBlock(), 2048);
    EXPECT_GE (instrument.renderBuffer.getNumSamples(), 2048);
}

TEST (SampledInstrument, RenderingAllocatesNothing)
{
    FixturePack pack ("instrument-rt");
    const auto file = makePack (pack, "a", 0.3f, 4);
    SampledInstrument instrument;
    ASSERT_TRUE (loadAndWait (instrument, "a", file));

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    ASSERT_GT (renderPeak (instrument, 512), 0.0f);

    // Device MIDI may carry system exclusive events longer than a message keeps inline.
    std::vector<juce::uint8> sysexBody (40, 0x21);
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexBody.data(), (int) sysexBody.size());

    ScopedAllocationCount allocations;
    for (int block = 0; block < 64; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + block, (juce::uint8) 90), block);
        midi.addEvent (juce::MidiMessage::noteOff (1, 29 + block), 300);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 100);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block * 10), 5);
        midi.addEvent (sysex, 7);
        instrument.reverbWet = block < 32 ? 0.15f : 0.3f;
        EXPECT_EQ (instrument.renderBlock (midi, 512), SampledInstrument::Rendered::sampler);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

// An idle instrument costs nothing: once no voice sounds and the reverb's tail has died away,
// blocks come back marked clear; the next note sounds, reverb and all, as on a fresh instrument.
TEST (SampledInstrument, TheReverbRestsOnceItsTailDiesAway)
{
    FixturePack pack ("instrument-rest");
    const auto file = makePack (pack, "a", 0.5f);
    constexpr int kBlock = 256;

    /** The first blocks of a note from a loaded instrument, peak of each. */
    const auto notePeaks = [] (SampledInstrument& instrument)
    {
        std::vector<float> peaks;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        for (int block = 0; block < 8; ++block)
        {
            EXPECT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
            EXPECT_FALSE (instrument.renderBuffer.hasBeenCleared()) << "block " << block;
            peaks.push_back (instrument.renderBuffer.getMagnitude (0, kBlock));
            midi.clear();
        }
        return peaks;
    };

    SampledInstrument fresh;
    ASSERT_TRUE (loadAndWait (fresh, "a", file));
    const auto freshPeaks = notePeaks (fresh);

    SampledInstrument instrument;
    ASSERT_TRUE (loadAndWait (instrument, "a", file));
    ASSERT_GT (instrument.reverbWet, 0.0f);
    notePeaks (instrument);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    int tailBlocks = 0, restedAt = -1;
    for (int block = 0; block < 2000 && restedAt < 0; ++block)
    {
        ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
        midi.clear();
        if (instrument.renderBuffer.hasBeenCleared())
            restedAt = block;
        else if (instrument.renderBuffer.getMagnitude (0, kBlock) > 0.0f)
            ++tailBlocks;
    }

    ASSERT_GE (restedAt, 0) << "the reverb never rests";
    EXPECT_GT (tailBlocks, 10) << "the tail rings on after the voices end";
    for (int block = 0; block < 50; ++block)
    {
        ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
        EXPECT_TRUE (instrument.renderBuffer.hasBeenCleared()) << "block " << block << " after resting";
    }

    // The first block of a fresh instrument also ramps the reverb's gains in; past it, the same.
    const auto restedPeaks = notePeaks (instrument);
    EXPECT_EQ (std::vector<float> (restedPeaks.begin() + 1, restedPeaks.end()), std::vector<float> (freshPeaks.begin() + 1, freshPeaks.end()));
}

// The wheel reaches the sampler as a signed bend: 8192 is no bend and the two ends move the pitch
// by the bend range, two semitones unless the pack says otherwise.
TEST (SampledInstrument, PitchWheelBendsTheRenderedPitch)
{
    FixturePack pack ("instrument-bend");
    pack.wav ("a.wav", FixturePack::sine (440.0, 48000));
    const auto file = pack.sfz ("bend.sfz", "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=69 amp_veltrack=0");
    SampledInstrument instrument;
    instrument.reverbWet = 0.0f;
    ASSERT_TRUE (loadAndWait (instrument, "bend", file));

    struct Case
    {
        int wheel;
        double semitones;
    };
    const Case cases[] { { 8192, 0.0 }, { 16383, 2.0 }, { 0, -2.0 }, { 12288, 1.0 }, { 4096, -1.0 } };
    constexpr int kBlock = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wheel);
        std::vector<float> left;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        for (int block = 0; block < 16; ++block)
        {
            ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
            left.insert (left.end(), instrument.renderBuffer.getReadPointer (0), instrument.renderBuffer.getReadPointer (0) + kBlock);
            midi.clear();
        }

        midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
        ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);

        const auto expectedHz = 440.0 * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (FixturePack::frequencyOf (left, 100, 16000, 48000.0), expectedHz, expectedHz * 0.002);
    }
}

TEST (SampledInstrument, DestructionDuringALoadPostsNothing)
{
    FixturePack pack ("instrument-teardown");
    const auto file = makePack (pack, "big", 0.1f, 120);
    int completions = 0;

    for (int round = 0; round < 3; ++round)
    {
        auto instrument = std::make_unique<SampledInstrument>();
        instrument->onLoaded = [&] (const juce::String&, bool)
        { ++completions; };
        instrument->loadPack ("big", file);
        if (round > 0) // let the job get inside the engine; destruction then cancels it between samples
            pumpMessagesUntil ([&]
                               { return ! instrument->loaderBusy() || isHeldElsewhere (instrument->lock); },
                               kWaitMs);
        instrument.reset();
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (completions, 0);
}

// All sound off (120) silences the instrument and its reverb's tail at once, below -90 dBFS from
// the end of its 2 ms fade on, wherever in the block it falls; all notes off (123) keeps the release
// and the tail; a note played right after all sound off sounds.
TEST (SampledInstrument, AllSoundOffSilencesAtOnceWhileAllNotesOffReleases)
{
    FixturePack pack ("instrument-sound-off");
    pack.wav ("a.wav", FixturePack::sine (440.0, 48000));
    const auto file = pack.sfz ("a.sfz", "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=69 amp_veltrack=0 ampeg_release=1");
    constexpr int kBlock = 256;
    constexpr int kBlocks = 40;
    const int tenMs = 480;

    struct Case
    {
        int controller;
        int at; // frame of the controller in its block
    };

    for (const auto& c : { Case { 120, 0 }, Case { 120, 200 }, Case { 120, 255 }, Case { 123, 100 } })
    {
        SCOPED_TRACE (juce::String (c.controller) + " at " + juce::String (c.at));
        SampledInstrument instrument;
        ASSERT_TRUE (loadAndWait (instrument, "a", file));

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        for (int block = 0; block < 20; ++block)
        {
            ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
            midi.clear();
        }

        std::vector<float> out;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, 0), c.at);
        for (int block = 0; block < kBlocks; ++block)
        {
            ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
            midi.clear();
            for (int i = 0; i < kBlock; ++i)
                out.push_back (instrument.renderBuffer.hasBeenCleared() ? 0.0f : std::max (std::abs (instrument.renderBuffer.getSample (0, i)), std::abs (instrument.renderBuffer.getSample (1, i))));
        }

        const auto peakFrom = [&out] (size_t from, size_t to)
        { return *std::max_element (out.begin() + (std::ptrdiff_t) from, out.begin() + (std::ptrdiff_t) to); };
        ASSERT_GT (peakFrom (0, (size_t) std::max (1, c.at)), 0.1f) << "the note sounded up to the controller";

        if (c.controller == 120)
        {
            // The fade reaches silence on its last frame (kSilenceSeconds on, or the block's end),
            // not some level above it that the end of the voices then cuts off.
            const auto fadeEnd = std::min (c.at + juce::roundToInt (48000.0 * SampledInstrument::kSilenceSeconds), kBlock);
            EXPECT_LT (juce::Decibels::gainToDecibels (peakFrom ((size_t) (fadeEnd - 1), (size_t) (c.at + tenMs))), -90.0f);
            EXPECT_LT (juce::Decibels::gainToDecibels (peakFrom ((size_t) (c.at + tenMs), out.size())), -90.0f);
        }
        else
            EXPECT_GT (peakFrom ((size_t) (c.at + 5 * tenMs), (size_t) (c.at + 6 * tenMs)), 0.01f) << "the release was cut";
    }

    // A note right after all sound off, in the same block, plays.
    SampledInstrument instrument;
    ASSERT_TRUE (loadAndWait (instrument, "a", file));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 20);
    ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
    midi.clear();
    ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
    EXPECT_GT (instrument.renderBuffer.getMagnitude (0, kBlock), 0.1f) << "the note after the silence was cut too";

    // A second all sound off later in the block, after that note, silences it too.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 30);
    ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
    EXPECT_GT (instrument.renderBuffer.getMagnitude (20, 10), 0.01f) << "the note between the two did not sound";
    midi.clear();
    ASSERT_EQ (instrument.renderBlock (midi, kBlock), SampledInstrument::Rendered::sampler);
    const auto after = instrument.renderBuffer.hasBeenCleared() ? 0.0f : instrument.renderBuffer.getMagnitude (0, kBlock);
    EXPECT_LT (juce::Decibels::gainToDecibels (after), -90.0f) << "the second all sound off was dropped";
}
