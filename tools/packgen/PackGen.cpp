// Writes the built-in instrument packs: synthesised multi-sampled WAVs and their .sfz files.
//
//     tonarium_packgen <instruments folder>
//
// The output depends on nothing but this program, so every build writes the same bytes.

#include "ToneModels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using Tone = std::vector<float> (*) (const packgen::ToneRequest&);

enum class ReleaseSamples
{
    perZone, ///< one key-up sample per sampled key
    shared   ///< one for the whole keyboard
};

struct PackDescription
{
    const char* folder; ///< below the instruments folder
    const char* sfzName;
    const char* title;
    const char* prefix; ///< of the sample file names
    int lowNote, highNote, step;
    Tone attack;
    Tone release;
    ReleaseSamples releaseSamples;
    const char* globalOpcodes;
    const char* releaseOpcodes;
};

constexpr double kSampleRate = 44100.0;
constexpr int kNumLayers = 2;
constexpr int kLayerTopVelocity[kNumLayers] = { 79, 127 };
constexpr const char* kLayerNames[kNumLayers] = { "soft", "hard" };

const PackDescription kPacks[] {
    { "E-Pianos/CP80", "CP80.sfz", "CP80 El. Grand", "cp80", 21, 108, 3, packgen::ToneModels::electricGrand, packgen::ToneModels::electricGrandRelease, ReleaseSamples::perZone, "ampeg_attack=0.001 ampeg_release=0.35 amp_veltrack=55", "volume=-4 rt_decay=3 amp_veltrack=40 ampeg_release=0.05" },
    { "E-Pianos/Wurlitzer EP200", "Wurlitzer EP200.sfz", "Wurlitzer EP200", "ep200", 33, 96, 3, packgen::ToneModels::reedPiano, packgen::ToneModels::reedPianoRelease, ReleaseSamples::perZone, "ampeg_attack=0.001 ampeg_release=0.18 amp_veltrack=50", "volume=-6 rt_decay=4 amp_veltrack=30 ampeg_release=0.04" },
    { "E-Pianos/Pianet T", "Pianet T.sfz", "Pianet T", "pianet", 29, 89, 3, packgen::ToneModels::pluckedReed, packgen::ToneModels::pluckedReedRelease, ReleaseSamples::shared, "ampeg_attack=0.002 ampeg_release=0.12 amp_veltrack=45", "volume=-10 amp_veltrack=20 ampeg_release=0.02" },
};

bool writeWav (const juce::File& file, const std::vector<float>& frames)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), kSampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;

    const float* channels[] = { frames.data() };
    return writer->writeFromFloatArrays (channels, 1, static_cast<int> (frames.size()));
}

juce::String sampleName (const PackDescription& pack, int note, const juce::String& kind)
{
    return juce::String (pack.prefix) + "_" + juce::String (note).paddedLeft ('0', 3) + "_" + kind + ".wav";
}

bool writePack (const PackDescription& pack, const juce::File& instruments, juce::int64& bytesWritten)
{
    const auto folder = instruments.getChildFile (pack.folder);
    const auto samples = folder.getChildFile ("Samples");
    folder.deleteRecursively();
    if (! samples.createDirectory())
        return false;

    std::vector<int> roots;
    for (int note = pack.lowNote; note <= pack.highNote; note += pack.step)
        roots.push_back (note);

    // Each sampled key covers the keys around it; the outer ones stretch to the keyboard's ends.
    const auto zoneLow = [&] (size_t i)
    { return i == 0 ? 0 : roots[i] - pack.step / 2; };
    const auto zoneHigh = [&] (size_t i)
    { return i + 1 == roots.size() ? 127 : roots[i + 1] - pack.step / 2 - 1; };

    juce::String sfz;
    sfz << "// " << pack.title << "\n"
        << "// Made by Tonarium's pack generator: synthesised, not recorded. "
        << kNumLayers << " velocity layers, a key every " << pack.step << " semitones.\n\n"
        << "<control> default_path=Samples/\n"
        << "<global> " << pack.globalOpcodes << "\n";

    const auto write = [&] (const juce::String& name, const std::vector<float>& frames)
    {
        const auto file = samples.getChildFile (name);
        if (! writeWav (file, frames))
            return false;
        bytesWritten += file.getSize();
        return true;
    };

    // One region per sampled key, each over its zone.
    const auto writeZones = [&] (const juce::String& kind, Tone tone, int layer, int numLayers)
    {
        for (size_t i = 0; i < roots.size(); ++i)
        {
            const auto name = sampleName (pack, roots[i], kind);
            if (! write (name, tone ({ roots[i], layer, numLayers, kSampleRate })))
                return false;
            sfz << "<region> sample=" << name << " lokey=" << zoneLow (i) << " hikey=" << zoneHigh (i)
                << " pitch_keycenter=" << roots[i] << "\n";
        }
        return true;
    };

    int lowVelocity = 0;
    for (int layer = 0; layer < kNumLayers; ++layer)
    {
        sfz << "\n<group> lovel=" << lowVelocity << " hivel=" << kLayerTopVelocity[layer] << "\n";
        lowVelocity = kLayerTopVelocity[layer] + 1;

        if (! writeZones (kLayerNames[layer], pack.attack, layer, kNumLayers))
            return false;
    }

    sfz << "\n<group> trigger=release " << pack.releaseOpcodes << "\n";
    if (pack.releaseSamples == ReleaseSamples::shared)
    {
        const auto middle = roots[roots.size() / 2];
        const auto name = sampleName (pack, middle, "release");
        if (! write (name, pack.release ({ middle, 0, 1, kSampleRate })))
            return false;
        sfz << "<region> sample=" << name << " lokey=0 hikey=127 pitch_keycenter=" << middle << " pitch_keytrack=20\n";
    }
    else if (! writeZones ("release", pack.release, 0, 1))
    {
        return false;
    }

    return folder.getChildFile (pack.sfzName).replaceWithText (sfz, false, false, "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tonarium_packgen <instruments folder>\n";
        return 2;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const juce::File instruments (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    for (const auto& pack : kPacks)
    {
        juce::int64 bytes = 0;
        if (! writePack (pack, instruments, bytes))
        {
            std::cerr << "packgen: cannot write " << pack.title << " below " << instruments.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "packgen: " << pack.title << ", " << juce::File::descriptionOfSizeInBytes (bytes) << "\n";
    }

    std::cout << "packgen: done in " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 2)
              << " s\n";
    return 0;
}
