#include "engine/PluginProcessor.h"

#include "engine/instruments/InstrumentCatalogue.h"
#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kHeadroomRate = 48000.0;
constexpr int kHeadroomBlock = 512;
constexpr double kPlaySeconds = 2.0;

const std::vector<int> kTriad { 60, 64, 67 };
// Both hands, forte: the loudest chord a player is likely to strike.
const std::vector<int> kTenNotes { 36, 43, 48, 52, 55, 60, 64, 67, 72, 76 };

/** A copy of the built-in packs where the processor finds the user's own packs, as long as it
    lives: the tests' executable has no Resources folder beside it. What stood there (another
    test's stand-in pack) goes first, and the folder goes with the copy. */
struct BuiltInPacksAsUserPacks
{
    BuiltInPacksAsUserPacks()
    {
        folder.deleteRecursively();
        EXPECT_TRUE (TestPaths::appFolder().getChildFile ("Resources/Instruments/E-Pianos").copyDirectoryTo (folder));
    }

    ~BuiltInPacksAsUserPacks() { folder.deleteRecursively(); }

    const juce::File folder = InstrumentCatalogue::userFolder().getChildFile ("E-Pianos");
};

struct Played
{
    double peakDb = -300.0; // the device output's largest sample, in dBFS
    int limitedBlocks = 0;  // blocks in which the output limiter turned the gain down
};

/** A fresh processor with the instrument at the default volume plays the notes from its second
    block for two seconds, as the standalone shell drives it. */
Played play (const juce::String& instrument, const std::vector<int>& notes, int velocity)
{
    FakeMidiPorts ports;
    AudioPluginAudioProcessor processor (ports);
    ProcessorProbe::metronome (processor).controls().running = false;
    processor.prefs().edit().play.internalInstrument = instrument;
    processor.prepareToPlay (kHeadroomRate, kHeadroomBlock);

    auto& sampled = ProcessorProbe::sampledInstrument (processor);
    if (instrument != InstrumentCatalogue::kSynthId)
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return sampled.loaded.load() && ! sampled.loading.load(); },
                                        20000))
            << instrument;

    juce::AudioBuffer<float> buffer (2, kHeadroomBlock);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int start = 0; start < (int) (kPlaySeconds * kHeadroomRate); start += kHeadroomBlock)
    {
        buffer.clear();
        midi.clear();
        if (start == kHeadroomBlock) // the first block after prepare is the restart's panic
            for (const auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        processor.processBlock (buffer, midi);
        peak = std::max ({ peak, buffer.getMagnitude (0, 0, kHeadroomBlock), buffer.getMagnitude (1, 0, kHeadroomBlock) });
    }

    processor.releaseResources();
    return { juce::Decibels::gainToDecibels ((double) peak, -300.0), ProcessorProbe::mixing (processor).outputLimiter().limitedBlocks() };
}
} // namespace

// A sound card clips what passes full scale: at the default volume the instruments leave room
// for a forte chord before the output limiter has anything to do.
TEST (OutputHeadroom, EachInstrumentLeavesRoomAtTheDefaultVolume)
{
    const BuiltInPacksAsUserPacks packs;

    for (const auto* instrument : { "synth", "cp80", "wurlitzer", "pianet" })
    {
        SCOPED_TRACE (instrument);
        const auto triad = play (instrument, kTriad, 100);
        const auto forte = play (instrument, kTenNotes, 127);
        std::cout << "[ peak     ] " << instrument << ": triad at 100 " << juce::String (triad.peakDb, 1) << " dBFS, ten notes at 127 "
                  << juce::String (forte.peakDb, 1) << " dBFS\n";

        EXPECT_LE (triad.peakDb, -6.0);
        EXPECT_LT (forte.peakDb, 0.0);
        EXPECT_EQ (triad.limitedBlocks + forte.limitedBlocks, 0) << "the limiter stays out of the default level";
    }
}
