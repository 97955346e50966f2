/*
 * Drives a MeterCompare dump with a component that paints a different colour on each drawing path,
 * then inspects the PNG files left in the output folder. A paint hands itself to the dump, which
 * may render it again on both paths and save the pair, and the component then paints as usual. The
 * red and green pixels prove which path made which file. The remaining tests check that bad
 * settings or a missing folder leave no files.
 */
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Paints red on the CPU path and green otherwise, capturing through the dump first. */
struct TwoPathComponent final : juce::Component
{
    explicit TwoPathComponent (MeterCompare& c)
        : compare (c)
    {
        setSize (20, 10);
    }

    void paint (juce::Graphics& g) override
    {
        // The callback paints this component again, so paint and capture are re-entered while a
        // picture is taken; the dump has to let that inner call through without starting another
        // capture, or it would recurse without end. The forceCpu member goes in so that the dump
        // can switch it for the CPU picture.
        compare.capture (*this, "probe", forceCpu, [this] (juce::Graphics& into)
                         { paint (into); });
        g.fillAll (forceCpu ? juce::Colours::red : juce::Colours::green);
    }

    void paints (int count)
    {
        for (int i = 0; i < count; ++i)
            analyserImage (*this);
    }

    MeterCompare& compare;
    bool forceCpu = false;
};

juce::StringArray pngNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        names.add (f.getFileName());
    // The order in which a folder search returns files is not fixed, so the names are sorted
    // before they are compared as one string.
    names.sort (false);
    return names;
}
} // namespace

TEST (MeterCompare, CapturesEverySkipthPaintAtMostThreeTimesAsACpuAndAGpuPicture)
{
    const auto folder = analyserOutput ("compare-probe");
    TestCompare dump (folder.getFullPathName(), "2");
    TwoPathComponent c (dump.compare);

    // With a skip of 2, twenty paints offer about ten chances to capture, so three pairs of files
    // show the limit at work and not a lack of paints.
    c.paints (20);

    EXPECT_EQ (pngNames (folder).joinIntoString (" "),
               "probe_1_cpu.png probe_1_gpu.png probe_2_cpu.png probe_2_gpu.png probe_3_cpu.png probe_3_gpu.png");
    const auto cpu = juce::ImageFileFormat::loadFrom (folder.getChildFile ("probe_1_cpu.png"));
    const auto gpu = juce::ImageFileFormat::loadFrom (folder.getChildFile ("probe_1_gpu.png"));
    ASSERT_TRUE (cpu.isValid() && gpu.isValid());
    EXPECT_EQ (cpu.getPixelAt (5, 5), juce::Colours::red);
    EXPECT_EQ (gpu.getPixelAt (5, 5), juce::Colours::green);
    EXPECT_FALSE (c.forceCpu); // the widget's own paint goes on as usual
}

TEST (MeterCompare, WritesNothingWhenOffOrTheSkipIsZeroOrNotANumber)
{
    // Zero, a word and a negative number must all turn the dump off; ten paints would be enough
    // for a working skip to leave files.
    for (const auto* skip : { "0", "often", "-3" })
    {
        SCOPED_TRACE (skip);
        const auto folder = analyserOutput ("compare-off");
        TestCompare dump (folder.getFullPathName(), skip);
        TwoPathComponent c (dump.compare);
        c.paints (10);
        EXPECT_TRUE (pngNames (folder).isEmpty());
    }

    const auto folder = analyserOutput ("compare-off");
    // The skip is valid here, so the folder argument alone has to keep the dump off.
    TestCompare off ("", "1");
    TwoPathComponent c (off.compare);
    c.paints (5);
    EXPECT_TRUE (pngNames (folder).isEmpty());
}

TEST (MeterCompare, AFolderThatCannotBeWrittenYieldsNoFilesAndNoFailure)
{
    // Nothing in the test creates this nested folder, and the dump must not create it either: the
    // paints simply go on without files.
    const auto folder = analyserOutput ("compare-missing").getChildFile ("not/there");
    TestCompare dump (folder.getFullPathName(), "1");
    TwoPathComponent c (dump.compare);
    c.paints (3);
    EXPECT_FALSE (folder.exists());
}
