/*
 * Writes small sample packs to disk, loads instrument text from them and checks what each load
 * leaves behind: the returned flag, the error text, the region count and, after a refusal,
 * silence. Broken files are made by editing the bytes of a good WAV, so that one property at a
 * time is wrong. The refusal cases share one engine, which makes anything left over from an
 * earlier good load visible. The cancel test counts how often the engine asks whether to stop.
 */
#include "sfz/Sfizz.h"

#include "support/FixturePack.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{
bool load (sfz::Sfizz& engine, const juce::File& file)
{
    return engine.loadSfzFile (file.getFullPathName().toStdString());
}

// Queues a note at the block's first frame, then renders that block, since events apply to the
// next render. findMaximum gives the largest signed value of the left channel, which serves as a
// peak because the fixtures are positive constants.
float peakAfterNoteOn (sfz::Sfizz& engine)
{
    engine.noteOn (0, 60, 100);
    std::vector<float> left (256), right (256);
    float* buffers[] = { left.data(), right.data() };
    engine.renderBlock (buffers, 256);
    return juce::FloatVectorOperations::findMaximum (left.data(), 256);
}
} // namespace

TEST (SfizzLoad, RefusesBadPacksWithAClearError)
{
    FixturePack pack ("badpacks");
    pack.wav ("ok.wav", FixturePack::constant (0.5f, 4800));
    // This file is written as good audio one level above the pack, so the cases that reach it can
    // fail only because of where it lies.
    const auto outside = pack.wav ("../outside.wav", FixturePack::constant (0.5f, 4800));
    pack.folder.getChildFile ("a folder.wav").createDirectory();
    pack.folder.getChildFile ("text.wav").replaceWithText ("not audio at all");
    pack.folder.getChildFile ("empty.wav").create();
    outside.createSymbolicLink (pack.folder.getChildFile ("link.wav"), true);

    // A WAV cut short: the header promises more frames than the file holds.
    const auto whole = pack.wav ("whole.wav", FixturePack::constant (0.5f, 48000), 48000.0, -1, -1, 16);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // The header sits at the front and survives the cut, still stating the full 48000 frames.
    pack.folder.getChildFile ("truncated.wav").replaceWithData (bytes.getData(), bytes.getSize() / 2);

    // A header claiming about 2^30 frames.
    auto huge = bytes;
    // The search returns where the chunk's four-letter id begins; its size field follows directly,
    // hence the + 4 below.
    const auto dataChunk = std::string_view ((const char*) bytes.getData(), bytes.getSize()).find ("data");
    ASSERT_NE (dataChunk, std::string_view::npos);
    // In bytes: 2147483632 at two bytes per mono frame makes 1073741816 frames.
    const juce::uint32 claimed = 0x7ffffff0u;
    huge.copyFrom (&claimed, (int) dataChunk + 4, 4); // the data chunk's size field
    pack.folder.getChildFile ("huge.wav").replaceWithData (huge.getData(), huge.getSize());

    struct Case
    {
        const char* sfz;
        const char* error;
    };
    // The folder is left in four ways: directly, through a subfolder, through default_path and
    // through a link. Messages quote the sample as the region wrote it, without the default_path
    // prefix.
    const Case cases[] {
        { "<region> sample=missing.wav", "sample 'missing.wav' is missing" },
        { "<region> sample=../outside.wav", "sample '../outside.wav' lies outside the instrument's folder" },
        { "<region> sample=sub/../../outside.wav", "sample 'sub/../../outside.wav' lies outside the instrument's folder" },
        { "<control> default_path=../\n<region> sample=outside.wav", "sample 'outside.wav' lies outside the instrument's folder" },
        { "<region> sample=/etc/passwd", "sample '/etc/passwd' is an absolute path" },
        { "<region> sample=link.wav", "sample 'link.wav' lies outside the instrument's folder" },
        { "<region> sample=a folder.wav", "sample 'a folder.wav' is not a file" },
        { "<region> sample=text.wav", "sample 'text.wav' is not a readable audio file" },
        { "<region> sample=empty.wav", "sample 'empty.wav' is not a readable audio file" },
        { "<region> sample=truncated.wav", "sample 'truncated.wav' is truncated" },
        { "<region> sample=huge.wav", "sample 'huge.wav' is too long" },
        { "<region> lokey=60", "a region has no sample" },
        { "<control> default_path=x/", "the file defines no region" },
        { "<region> sample=ok.wav\n<region", "line 2: header '<region' is not closed" },
    };

    sfz::Sfizz engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sfz);
        // A good load comes before each bad one, so the zero regions and the silence below show
        // that a failed load also drops the previous instrument.
        ASSERT_TRUE (load (engine, pack.sfz ("good.sfz", "<region> sample=ok.wav key=60")));
        EXPECT_EQ (engine.getNumRegions(), 1);

        EXPECT_FALSE (load (engine, pack.sfz ("bad.sfz", c.sfz)));
        EXPECT_EQ (engine.getLastLoadError(), c.error);
        EXPECT_EQ (engine.getNumRegions(), 0);
        EXPECT_EQ (peakAfterNoteOn (engine), 0.0f);
    }

    EXPECT_FALSE (engine.loadSfzFile (pack.folder.getChildFile ("none.sfz").getFullPathName().toStdString()));
    EXPECT_EQ (engine.getLastLoadError(), "the file does not exist");
    EXPECT_FALSE (engine.loadSfzFile ("relative/path.sfz"));

    // The region in front is valid and the slashes form a comment line, which leaves the size as
    // the only ground for refusal.
    const auto oversized = pack.sfz ("big.sfz", "<region> sample=ok.wav key=60\n" + juce::String::repeatedString ("/", 1100000));
    EXPECT_FALSE (load (engine, oversized));
    EXPECT_EQ (engine.getLastLoadError(), "the file is too large for an instrument definition");
}

TEST (SfizzLoad, ReadsSamplesBelowDefaultPathStereoAndOtherRates)
{
    FixturePack pack ("goodpack");
    pack.wav ("Samples/Sub Folder/st.wav", FixturePack::constant (0.25f, 4800), 44100.0, -1, -1, 16, 2);
    // No x.wav was written, so this load has to fail. The temporary engine lives until the end of
    // the full expression.
    ASSERT_TRUE (load (*std::make_unique<sfz::Sfizz>(), pack.sfz ("p.sfz", "<region> sample=x.wav")) == false);

    sfz::Sfizz engine;
    // Each "\\" is one backslash in the file. Prefix and sample join to Samples/Sub Folder/st.wav,
    // and the space must not end the sample name before key=60.
    ASSERT_TRUE (load (engine, pack.sfz ("p.sfz", "<control> default_path=Samples\\\n"
                                                  "<region> sample=Sub Folder\\st.wav key=60 amp_veltrack=0")))
        << engine.getLastLoadError();
    EXPECT_NEAR (peakAfterNoteOn (engine), 0.25f, 1.0e-3f);
}

TEST (SfizzLoad, CancelStopsBetweenSamples)
{
    FixturePack pack ("cancel");
    juce::String text;
    for (int i = 0; i < 6; ++i)
    {
        pack.wav ("s" + juce::String (i) + ".wav", FixturePack::constant (0.1f, 480));
        text << "<region> sample=s" << i << ".wav key=" << (60 + i) << "\n";
    }
    text << "<region> sample=s0.wav key=70\n"; // a sample already read is not read again
    const auto file = pack.sfz ("c.sfz", text);

    sfz::Sfizz engine;
    int asked = 0;
    // The check answers false, false, then true on its third call. It holds a reference to asked,
    // which must outlive the loads.
    engine.setLoadCancelCheck ([&asked]
                               { return ++asked > 2; });
    EXPECT_FALSE (load (engine, file));
    EXPECT_EQ (engine.getLastLoadError(), "cancelled");
    EXPECT_EQ (asked, 3); // before the first sample, before its one block of frames, before the second sample
    EXPECT_EQ (engine.getNumRegions(), 0);

    // The same check is still installed; counting up from -1000 keeps it below its limit for the
    // whole load.
    asked = -1000;
    EXPECT_TRUE (load (engine, file));
    // Six samples give seven regions, as the last region shares s0.wav.
    EXPECT_EQ (engine.getNumRegions(), 7);
}
