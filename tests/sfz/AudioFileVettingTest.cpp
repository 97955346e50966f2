/*
 * Checks the vetting of audio files against sample bytes stored on disk and against WAV files
 * built in memory. Stored inputs are split into an instrument definition and its sample; the
 * sample goes straight through the check, then the same bytes are written to a temporary folder so
 * that a whole instrument load is judged as well. The chunk test needs no files, since it varies
 * one declared length by hand.
 */
#include "sfz/AudioFileVetting.h"
#include "sfz/Sfizz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
// The newlines on both sides belong to the separator, so neither the definition nor the sample
// keeps them.
constexpr char kSeparator[] = "\n--sample--\n";

/** The fuzz inputs of the pack target: a definition, the separator, then the sample's bytes. */
struct PackInput
{
    juce::String name;
    juce::MemoryBlock definition, sample;
};

// Sorted, so inputs come in the same order on every run. A missing folder gives an empty list,
// which is why the callers assert a least count before they loop.
std::vector<PackInput> packInputs (const char* kind)
{
    std::vector<PackInput> inputs;
    const auto folder = TestPaths::sourceFolder().getChildFile ("fuzz").getChildFile (kind).getChildFile ("sfz_pack");
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const std::string_view all (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto split = all.find (kSeparator);
        const auto sample = split == std::string_view::npos ? std::string_view() : all.substr (split + std::strlen (kSeparator));
        // With the separator at byte 40 of 100, the definition is bytes 0 to 39 and the sample the
        // 48 bytes from 52 on. Without a separator, split is npos, the largest size, so jmin takes
        // the whole input as definition and the sample stays empty.
        inputs.push_back ({ file.getFileName(), juce::MemoryBlock (all.data(), juce::jmin (all.size(), split)), juce::MemoryBlock (sample.data(), sample.size()) });
    }

    return inputs;
}

// Returns an empty string when the pack loads, otherwise the loader's error. The sample is written
// under three names, so a definition may refer to it by any of those extensions.
juce::String loadPack (const PackInput& input)
{
    const juce::TemporaryFile folder ("vetting");
    folder.getFile().createDirectory();
    const auto sfz = folder.getFile().getChildFile ("p.sfz");
    sfz.replaceWithData (input.definition.getData(), input.definition.getSize());
    for (const auto* name : { "s.wav", "s.aif", "s.flac" })
        folder.getFile().getChildFile (name).replaceWithData (input.sample.getData(), input.sample.getSize());

    sfz::Sfizz sampler;
    const bool loaded = sampler.loadSfzFile (sfz.getFullPathName().toStdString());
    // The folder has contents, so it must be removed recursively; the outcome is already in
    // loaded.
    folder.getFile().deleteRecursively();
    return loaded ? juce::String() : sampler.getLastLoadError();
}
} // namespace

TEST (AudioFileVetting, HostileContainersFailTheirPackWithTheLoadersError)
{
    // Each once made JUCE's reader allocate gigabytes, loop for minutes or load an invalid enum.
    const auto inputs = packInputs ("regressions");
    ASSERT_GE (inputs.size(), 8u);

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        juce::MemoryInputStream stream (input.sample, false);
        EXPECT_TRUE (sfz::AudioFileVetting::check (stream).failed());
        const auto error = loadPack (input);
        // The expected start stops at the dot because the extension depends on which name the
        // definition uses.
        EXPECT_TRUE (error.startsWith ("sample 's.") && error.contains ("' is not a readable audio file: ")) << error;
    }
}

TEST (AudioFileVetting, WellFormedSamplesOfEachKindStillLoad)
{
    const auto inputs = packInputs ("seeds");
    ASSERT_GE (inputs.size(), 3u);

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        juce::MemoryInputStream stream (input.sample, false);
        EXPECT_TRUE (sfz::AudioFileVetting::check (stream).wasOk());
        EXPECT_EQ (loadPack (input), juce::String());
    }
}

TEST (AudioFileVetting, ChunksMustLieInsideTheFile)
{
    // A minimal WAV: "fmt " (16 bytes), then one more chunk whose declared length is varied.
    const auto wav = [] (const char* tag, juce::uint32 declared, int actual)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // Counts "WAVE" (4), the whole fmt chunk (8 + 16), the last chunk's header (8) and the
        // bytes really written: 52 for 16 bytes. Only the declared length can therefore disagree
        // with the file.
        out.writeInt (4 + 24 + 8 + actual);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (44100);
        out.writeInt (88200);
        out.writeShort (2);
        out.writeShort (16);
        out.write (tag, 4);
        out.writeInt ((int) declared);
        for (int i = 0; i < actual; ++i)
            out.writeByte (0);
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* tag;
        juce::uint32 declared;
        int actual;
        bool ok;
    };
    // Fitting in the file is not enough for smpl and cue: 35 and 3 bytes are all present, yet too
    // short to pass.
    const Case cases[] {
        { "data", 16, 16, true },
        { "data", 17, 17, true }, // an odd last chunk without its pad byte
        { "data", 17, 16, true }, // a short data chunk is the loader's to call truncated
        { "LIST", 17, 16, false },
        { "junk", 0x7fffffff, 4, false },
        { "smpl", 36, 36, true },
        { "smpl", 35, 35, false },
        { "cue ", 4, 4, true },
        { "cue ", 3, 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tag) + " " + juce::String (c.declared) + " " + juce::String (c.actual));
        const auto bytes = wav (c.tag, c.declared, c.actual);
        juce::MemoryInputStream stream (bytes, false);
        EXPECT_EQ (sfz::AudioFileVetting::check (stream).wasOk(), c.ok);
    }
}
