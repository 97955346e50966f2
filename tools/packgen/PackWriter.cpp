#include "PackWriter.h"

#include "ToneModels.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace packgen
{
namespace
{
    using ToneModel = Tone (*) (const ToneRequest&);

    enum class ReleaseSamples
    {
        perZone, ///< one key-up sample per sampled key
        shared   ///< one for the whole keyboard
    };

    constexpr int kMaxLayers = 3;

    /** Velocity layers, soft to hard: the top velocity of each and its file-name word. */
    struct Layers
    {
        int count;
        int topVelocity[kMaxLayers];
        const char* names[kMaxLayers];
    };

    constexpr Layers kTwoLayers { 2, { 79, 127 }, { "soft", "hard" } };
    // Where the character changes most with touch: the reed piano's bark.
    constexpr Layers kThreeLayers { 3, { 52, 96, 127 }, { "soft", "medium", "hard" } };

    struct PackDescription
    {
        const char* folder; ///< below the instruments folder
        const char* sfzName;
        const char* title;
        const char* prefix; ///< of the sample file names
        int lowNote, highNote, step;
        Layers layers;
        ToneModel attack;
        ToneModel release;
        ReleaseSamples releaseSamples;
        const char* globalOpcodes;
        double levelDb;        ///< the whole pack's level: a forte two-handed chord stays below full scale at the default volume
        double releaseLevelDb; ///< the key-up sounds' level relative to the attacks
        const char* releaseOpcodes;
    };

    constexpr double kSampleRate = 44100.0;

    // The attack regions' envelope falls to silence over each region's ampeg_decay, carrying the
    // decay on through the sample's loop; the release only stops a note early.
    const PackDescription kPacks[] {
        { "E-Pianos/CP80", "CP80.sfz", "CP80 El. Grand", "cp80", 21, 108, 3, kTwoLayers, ToneModels::electricGrand, ToneModels::electricGrandRelease, ReleaseSamples::perZone, "ampeg_attack=0.001 ampeg_release=0.35 amp_veltrack=55", -14.0, -4.0, "rt_decay=3 amp_veltrack=40 ampeg_release=0.05" },
        { "E-Pianos/Wurlitzer EP200", "Wurlitzer EP200.sfz", "Wurlitzer EP200", "ep200", 33, 96, 3, kThreeLayers, ToneModels::reedPiano, ToneModels::reedPianoRelease, ReleaseSamples::perZone, "ampeg_attack=0.001 ampeg_release=0.18 amp_veltrack=50", -13.0, -6.0, "rt_decay=4 amp_veltrack=30 ampeg_release=0.04" },
        { "E-Pianos/Pianet T", "Pianet T.sfz", "Pianet T", "pianet", 29, 89, 3, kTwoLayers, ToneModels::pluckedReed, ToneModels::pluckedReedRelease, ReleaseSamples::shared, "ampeg_attack=0.002 ampeg_release=0.12 amp_veltrack=45", -14.0, -10.0, "amp_veltrack=20 ampeg_release=0.02" },
    };

    /** A 16-bit mono WAV; a looped tone also carries its loop in the file, for other players. */
    bool writeWav (const juce::File& file, const Tone& tone)
    {
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;

        juce::StringPairArray metadata;
        if (tone.isLooped())
        {
            metadata.set ("NumSampleLoops", "1");
            metadata.set ("Loop0Identifier", "0");
            metadata.set ("Loop0Type", "0");
            metadata.set ("Loop0Start", juce::String (tone.loopStart));
            metadata.set ("Loop0End", juce::String (tone.loopEnd));
            metadata.set ("Loop0Fraction", "0");
            metadata.set ("Loop0PlayCount", "0");
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), kSampleRate, 1, 16, metadata, 0));
        if (writer == nullptr)
            return false;

        const float* channels[] = { tone.frames.data() };
        return writer->writeFromFloatArrays (channels, 1, static_cast<int> (tone.frames.size()));
    }

    juce::String sampleName (const PackDescription& pack, int note, const juce::String& kind)
    {
        return juce::String (pack.prefix) + "_" + juce::String (note).paddedLeft ('0', 3) + "_" + kind + ".wav";
    }

    /** The opcodes that play a looped tone: its loop and the envelope's decay it was made for. */
    juce::String sustainOpcodes (const Tone& tone)
    {
        if (! tone.isLooped())
            return {};

        return " loop_mode=loop_continuous loop_start=" + juce::String (tone.loopStart) + " loop_end="
               + juce::String (tone.loopEnd) + " ampeg_decay=" + juce::String (tone.decaySeconds, 2);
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
            << "// Made by Tonarium's pack generator: synthesised, not recorded. " << pack.layers.count
            << " velocity layers, a key every " << pack.step << " semitones.\n"
            << "// Held notes loop over whole periods while the envelope carries their decay (ampeg_decay:\n"
            << "// seconds to -60 dB).\n\n"
            << "<control> default_path=Samples/\n"
            << "<global> volume=" << pack.levelDb << " " << pack.globalOpcodes << "\n";

        const auto write = [&] (const juce::String& name, const Tone& tone)
        {
            const auto file = samples.getChildFile (name);
            if (! writeWav (file, tone))
                return false;
            bytesWritten += file.getSize();
            return true;
        };

        // One region per sampled key, each over its zone.
        const auto writeZones = [&] (const juce::String& kind, ToneModel model, int layer, int numLayers)
        {
            for (size_t i = 0; i < roots.size(); ++i)
            {
                const auto name = sampleName (pack, roots[i], kind);
                const auto tone = model ({ roots[i], layer, numLayers, kSampleRate });
                if (! write (name, tone))
                    return false;
                sfz << "<region> sample=" << name << " lokey=" << zoneLow (i) << " hikey=" << zoneHigh (i)
                    << " pitch_keycenter=" << roots[i] << sustainOpcodes (tone) << "\n";
            }
            return true;
        };

        int lowVelocity = 0;
        for (int layer = 0; layer < pack.layers.count; ++layer)
        {
            sfz << "\n<group> lovel=" << lowVelocity << " hivel=" << pack.layers.topVelocity[layer] << " ampeg_sustain=0\n";
            lowVelocity = pack.layers.topVelocity[layer] + 1;

            if (! writeZones (pack.layers.names[layer], pack.attack, layer, pack.layers.count))
                return false;
        }

        // A group's volume replaces the global one, so the key-up sounds carry the pack's level too.
        sfz << "\n<group> trigger=release volume=" << pack.levelDb + pack.releaseLevelDb << " " << pack.releaseOpcodes << "\n";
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

bool writeAllPacks (const juce::File& instruments, const std::function<void (const PackReport&)>& onWritten, juce::String& failedPack)
{
    for (const auto& pack : kPacks)
    {
        juce::int64 bytes = 0;
        if (! writePack (pack, instruments, bytes))
        {
            failedPack = pack.title;
            return false;
        }
        if (onWritten)
            onWritten ({ pack.title, bytes });
    }
    return true;
}
} // namespace packgen
