#include "sfz/Sfizz.h"

#include "support/FixturePack.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

namespace
{
/** Loads whatever the file holds and plays a few notes over it; failing to load is fine,
    crashing, hanging or making non-finite output is not. */
bool loadAndPlay (sfz::Sfizz& engine, const juce::File& file, juce::Random& random)
{
    const auto loaded = engine.loadSfzFile (file.getFullPathName().toStdString());
    if (! loaded)
    {
        EXPECT_FALSE (engine.getLastLoadError().isEmpty());
    }

    std::vector<float> left (128), right (128);
    float* buffers[] = { left.data(), right.data() };
    for (int block = 0; block < 4; ++block)
    {
        engine.noteOn (random.nextInt (128), random.nextInt (128), 1 + random.nextInt (127));
        engine.noteOff (random.nextInt (128), random.nextInt (128), 0);
        engine.cc (random.nextInt (128), 64, random.nextInt (128));
        engine.renderBlock (buffers, 128);
        for (const auto v : left)
            EXPECT_TRUE (std::isfinite (v));
    }
    return loaded;
}
} // namespace

TEST (SfzFuzz, MutatedDefinitionsAndDamagedSamplesFailCleanly)
{
    FixturePack pack ("fuzz");
    const auto wav = pack.wav ("tone.wav", FixturePack::sine (220.0, 4800), 48000.0, 100, 4000, 16);
    pack.wav ("thump.wav", FixturePack::constant (0.2f, 480));
    const juce::String seed = "<control> default_path=./\n"
                              "<global> ampeg_release=0.05 amp_veltrack=80\n"
                              "<group> lokey=c2 hikey=c6 pitch_keycenter=60 lovel=0 hivel=127 group=1 off_by=2\n"
                              "<region> sample=tone.wav loop_mode=loop_continuous loop_start=100 loop_end=3999 tune=-12\n"
                              "<region> sample=thump.wav trigger=release rt_decay=2 ampeg_attack=0.001\n";
    const juce::String damagedRegion = "<region> sample=damaged.wav key=61 offset=10 end=400 pan=30 volume=-3\n";

    juce::MemoryBlock wavBytes;
    wav.loadFileAsData (wavBytes);

    sfz::Sfizz engine;
    engine.setSampleRate (48000.0f);
    TextMutator mutator ("<>=/\\* \n#$._-0123456789abcdefgkloprstuvy", 20261213);
    auto& random = mutator.getRandom();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;

    // At least kMinRounds (a loaded machine still exercises rendering), more while time allows.
    constexpr int kMinRounds = 300;
    int loads = 0;
    for (int round = 0; round < 2000 && (round < kMinRounds || juce::Time::getMillisecondCounterHiRes() < deadline); ++round)
    {
        SCOPED_TRACE (round);

        // A damaged copy of the sample: cut short or with a few header bytes changed.
        auto damaged = wavBytes;
        if (random.nextBool())
            damaged.setSize ((size_t) random.nextInt ((int) wavBytes.getSize()));
        else
            for (int i = 0; i < 3; ++i)
                damaged[(size_t) random.nextInt (64)] = (char) random.nextInt (256);
        pack.folder.getChildFile ("damaged.wav").replaceWithData (damaged.getData(), damaged.getSize());

        const auto original = round % 2 == 0 ? seed : seed + damagedRegion;
        const auto text = round < 2 ? original : mutator.mutate (original, 4);
        loads += loadAndPlay (engine, pack.sfz ("fuzz.sfz", text), random) ? 1 : 0;
        if (HasFailure())
            return;
    }
    EXPECT_GT (loads, 50); // the mutations leave many files playable, so rendering is exercised too
}
