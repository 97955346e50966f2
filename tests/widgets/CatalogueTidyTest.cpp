// Tidy up over sets of real catalogue widgets, with their real minimum sizes.

#include "widgets/BuiltInWidgetTypes.h"

#include "canvas/CanvasArrange.h"

#include <gtest/gtest.h>

namespace
{
// Read from the catalogue at run time, so the "every type" case below grows with it.
std::vector<juce::String> everyTypeId()
{
    std::vector<juce::String> ids;
    for (const auto& type : builtInWidgetTypes().all())
        ids.push_back (type.id);
    return ids;
}

// Two frames overlap only when they share more than the tolerance on both axes. A frame from 0 to
// 4 beside one starting at 4 gives 4 > 4.001, which is false, so they merely touch.
bool overlap (const CanvasGeometry::GridRect& a, const CanvasGeometry::GridRect& b)
{
    constexpr float kTolerance = 1e-3f; // frames that only touch do not overlap
    return a.gx + a.gw > b.gx + kTolerance && b.gx + b.gw > a.gx + kTolerance
           && a.gy + a.gh > b.gy + kTolerance && b.gy + b.gh > a.gy + kTolerance;
}
} // namespace

// Seven sets on four grids from three starts make 84 layouts, each checked for bounds, minimum
// sizes and every pair of frames.
TEST (CatalogueTidy, NoFrameOverlapsAnotherOrLeavesTheGridAndEachKeepsItsMinimum)
{
    const std::vector<juce::String> timelineAndAnalysers { "pianoRoll", "musicStaff", "padGrid", "metronome", "beatBar", "spectrum", "spectrogram", "oscilloscope", "waveform", "vuMeter", "loudness", "stereometer" };

    struct Case
    {
        const char* name;
        std::vector<juce::String> ids;
    };

    // The sets range from one widget to more than fits at default size: all nineteen types ask for
    // 263 cells by default, while the grids have 96 to 192. Their minimums need 65, so tidy has to
    // shrink them. An id may repeat within a set.
    const Case cases[] {
        { "twelve timeline and analyser widgets", timelineAndAnalysers },
        { "every type", everyTypeId() },
        { "piano roll under the staff", { "musicStaff", "pianoRoll", "chordName" } },
        { "waveform beside the scope", { "oscilloscope", "waveform", "spectrum", "spectrogram" } },
        { "wide ones only", { "keyboard", "pianoRoll", "waveform", "spectrogram", "keyboard", "pianoRoll", "waveform", "spectrogram", "keyboard" } },
        { "one keyboard", { "keyboard" } },
        { "tall ones", { "vuMeter", "vuMeter", "stereometer", "padGrid", "loudness", "circleOfFifths", "camera", "spectrum", "oscilloscope", "spectrogram" } },
    };

    for (const int cols : { 12, 16 })
        for (const int rows : { 8, 12 })
            for (const auto& c : cases)
                for (const int seed : { 0, 1, 2 })
                {
                    SCOPED_TRACE (testing::Message() << c.name << " on " << cols << " x " << rows << ", start " << seed);

                    // Start from the defaults, scattered as a user may have left them.
                    juce::Random random (seed);
                    std::vector<CanvasGeometry::GridRect> rects;
                    std::vector<CanvasArrange::MinSize> minimums;
                    for (const auto& id : c.ids)
                    {
                        const auto* type = builtInWidgetTypes().find (id);
                        ASSERT_NE (type, nullptr) << id;
                        // Capping at the grid keeps the range for the random start from going
                        // negative.
                        const auto gw = (float) juce::jmin (type->defaultW, cols), gh = (float) juce::jmin (type->defaultH, rows);
                        // The start leaves room for the whole frame: a staff 6 wide on 12 columns
                        // begins between 0 and 6, a keyboard 12 wide at 0. Frames may well overlap
                        // here.
                        rects.push_back ({ random.nextFloat() * ((float) cols - gw), random.nextFloat() * ((float) rows - gh), gw, gh });
                        minimums.push_back ({ type->minW, type->minH });
                    }

                    const auto out = CanvasArrange::tidy (rects, minimums, cols, rows);
                    // Results are matched to minimums and ids by index, so tidy must return one
                    // frame per input, in the same order.
                    ASSERT_EQ (out.size(), rects.size());

                    for (size_t i = 0; i < out.size(); ++i)
                    {
                        SCOPED_TRACE (c.ids[i]);
                        const auto& r = out[i];
                        EXPECT_GE (r.gx, 0.0f);
                        EXPECT_GE (r.gy, 0.0f);
                        // The far edges and sizes get a small allowance for float rounding; the
                        // near edges above must not fall below zero at all.
                        EXPECT_LE (r.gx + r.gw, (float) cols + 1e-3f);
                        EXPECT_LE (r.gy + r.gh, (float) rows + 1e-3f);
                        EXPECT_GE (r.gw, (float) minimums[i].w - 1e-3f);
                        EXPECT_GE (r.gh, (float) minimums[i].h - 1e-3f);

                        // Starting at i + 1 tests each pair once and keeps a frame from being
                        // compared with itself.
                        for (size_t j = i + 1; j < out.size(); ++j)
                            EXPECT_FALSE (overlap (r, out[j])) << "with " << c.ids[j];
                    }
                }
}
