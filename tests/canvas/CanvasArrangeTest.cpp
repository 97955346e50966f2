/*
 * Checks how canvas frames are aligned, spread out and tidied, at two levels. The first tests hand
 * plain rectangles, measured in grid cells, to CanvasArrange and look up the results by the index
 * each frame went in with, so a function may sort the frames for its own work but must return them
 * in the order given. The fixture tests then run the same operations on a whole canvas, where an
 * operation that changes something must make one undo step and one layout change and leave the
 * saved file up to date.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasArrange.h"

using CanvasGeometry::GridRect;

// Modes 0, 1 and 2 put the frame at 0, at (12 - gw) / 2 and at 12 - gw, so a width of 3 centres at
// 4.5. Mode 7 gives the same 8 as mode 2. A frame of 13 on 12 columns would get -0.5 or -1 and is
// held at 0.
TEST (CanvasArrange, AlignPutsTheFramesLeftCentreOrRightWithinTheGrid)
{
    struct Case
    {
        float gw;
        int mode;
        float gx;
    };

    const Case cases[] {
        { 4, 0, 0 },
        { 4, 1, 4 },
        { 4, 2, 8 },
        { 4, 7, 8 },
        { 3, 1, 4.5f },
        { 13, 2, 0 },
        { 13, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gw " << c.gw << " mode " << c.mode);
        const auto out = CanvasArrange::align ({ { 5, 3, c.gw, 2 } }, c.mode, 12);
        EXPECT_EQ (out[0].gx, c.gx);
        EXPECT_EQ (out[0].gy, 3.0f);
        EXPECT_EQ (out[0].gw, c.gw);
        EXPECT_EQ (out[0].gh, 2.0f);
    }
}

TEST (CanvasArrange, DistributeCentresFramesInEqualSlicesInTheirOrder)
{
    // Sorted by gx the order is index 1, 2, 0. Each slice is 12 / 3 = 4 wide, so a width of 2
    // starts 1 into its slice: 1, 5 and 9.
    const auto across = CanvasArrange::distribute ({ { 7, 1, 2, 1 }, { 0.5f, 2, 2, 1 }, { 3, 3, 2, 1 } }, 0, 12, 8);
    EXPECT_EQ (across[1].gx, 1.0f);
    EXPECT_EQ (across[2].gx, 5.0f);
    EXPECT_EQ (across[0].gx, 9.0f);
    EXPECT_EQ (across[0].gy, 1.0f) << "the other axis stays";

    // Axis 1 divides the 8 rows into slices of 4. Index 1 is higher up, so it comes first: (4 - 3)
    // / 2 = 0.5 for its height of 3, and 4 + (4 - 1) / 2 = 5.5 for the other.
    const auto down = CanvasArrange::distribute ({ { 0, 6, 2, 1 }, { 0, 1, 2, 3 } }, 1, 12, 8);
    EXPECT_EQ (down[1].gy, 0.5f);
    EXPECT_EQ (down[0].gy, 5.5f);

    // A frame too big for its slice is kept inside the grid.
    const auto wide = CanvasArrange::distribute ({ { 0, 0, 11, 1 }, { 5, 0, 11, 1 } }, 0, 12, 8);
    // Slices are 6 wide here. Centring a width of 11 gives 3 - 5.5 = -2.5, raised to 0, and 9 -
    // 5.5 = 3.5, lowered to 12 - 11 = 1.
    EXPECT_EQ (wide[0].gx, 0.0f);
    EXPECT_EQ (wide[1].gx, 1.0f);

    // A single frame has nothing to be spread against and stays at 7; centring it in the one slice
    // would have given 5.
    const auto single = CanvasArrange::distribute ({ { 7, 1, 2, 1 } }, 0, 12, 8);
    EXPECT_EQ (single[0].gx, 7.0f);
}

TEST (CanvasArrange, TidyFillsANearSquareGridInReadingOrder)
{
    // Given out of order; the fourth is wider at least than its tidy cell.
    const std::vector<GridRect> rects { { 9, 5, 1, 1 }, { 0, 0, 1, 1 }, { 6, 0, 1, 1 }, { 0, 6, 1, 1 }, { 3, 0.4f, 1, 1 } };
    // Minimums pair with the rectangles by index, so the 5 x 4 belongs to the frame at (0, 6),
    // which comes last in reading order.
    const std::vector<CanvasArrange::MinSize> minimums { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 5, 4 }, { 1, 1 } };
    const auto out = CanvasArrange::tidy (rects, minimums, 12, 8);

    // Five frames make 3 columns of 4 and 2 rows of 4, and a frame normally takes 3.4 of a cell
    // with 0.3 on either side. The rows need 3.4 + 4 = 7.4 of 8, so the remaining 0.6 makes four
    // insets of 0.15 and the second row starts at 0.15 + 3.4 + 0.3 = 3.85. The wide frame can run
    // from 4.3 to 9.3 because the third cell of its row is empty.
    struct Expected
    {
        int index;
        float gx, gy, gw, gh;
    };

    // Reading order: (0,0), (3,0.4), (6,0) in one row, then (9,5) and (0,6) by gy. The fourth's
    // height leaves no room for both rows' insets, so the rows share what room is left.
    const Expected expected[] {
        { 1, 0.3f, 0.15f, 3.4f, 3.4f },
        { 4, 4.3f, 0.15f, 3.4f, 3.4f },
        { 2, 8.3f, 0.15f, 3.4f, 3.4f },
        { 0, 0.3f, 3.85f, 3.4f, 3.4f },
        { 3, 4.3f, 3.85f, 5.0f, 4.0f },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.index);
        const auto& r = out[(size_t) e.index];
        EXPECT_NEAR (r.gx, e.gx, 1e-5);
        EXPECT_NEAR (r.gy, e.gy, 1e-5);
        EXPECT_NEAR (r.gw, e.gw, 1e-5);
        EXPECT_NEAR (r.gh, e.gh, 1e-5);
    }
}

TEST (CanvasArrange, TidyKeepsThePartsGridWhereTheMinimumsFitIt)
{
    // 5 frames on 12 x 8: cells of 4 x 4, each frame 3.4 x 3.4 from a 0.3 inset.
    const std::vector<GridRect> rects (5, GridRect { 0, 0, 1, 1 });
    std::vector<GridRect> spread;
    for (int i = 0; i < 5; ++i)
        spread.push_back ({ (float) (i % 3) * 4.0f, (float) (i / 3) * 4.0f, 1, 1 });

    // The largest minimum is 3, below the 3.4 a frame gets from its cell, so no minimum may shift
    // anything here.
    const auto out = CanvasArrange::tidy (spread, { { 2, 2 }, { 3, 3 }, { 1, 1 }, { 2, 1 }, { 3, 2 } }, 12, 8);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (out[(size_t) i].gx, (float) (i % 3) * 4.0f + 0.3f, 1e-5);
        EXPECT_NEAR (out[(size_t) i].gy, (float) (i / 3) * 4.0f + 0.3f, 1e-5);
        EXPECT_NEAR (out[(size_t) i].gw, 3.4f, 1e-5);
        EXPECT_NEAR (out[(size_t) i].gh, 3.4f, 1e-5);
    }
}

// The spans may give up their insets, then the size above their needs, and fall below the needs
// themselves where these add up to more than the length, as 4 + 4 + 4 + 2 = 14 does on 12.
TEST (CanvasArrange, FittedSpansNeverOverlapOrLeaveTheLength)
{
    struct Case
    {
        const char* name;
        std::vector<float> needs;
        float cell, length;
        bool needsHeld; // every span at least its need
    };

    const Case cases[] {
        { "all fit their slots", { 1, 2, 3 }, 4, 12, true },
        { "a wide one takes its neighbours' insets", { 1, 4, 3.4f }, 4, 12, true },
        { "sizes above the needs give way", { 3, 3, 3, 3 }, 4, 12, true },
        { "needs fill the length exactly", { 4, 4, 4 }, 3, 12, true },
        { "needs overflow: shrunk in proportion", { 4, 4, 4, 2 }, 3, 12, false },
        { "one item longer than the length", { 9 }, 4, 2, false },
        { "no need at all", { 0, 0 }, 6, 12, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto spans = CanvasArrange::fitSpans (c.needs, c.cell, c.length);
        ASSERT_EQ (spans.size(), c.needs.size());
        // Starting from 0 makes the first span's check also a check that it does not begin before
        // the length does.
        float end = 0.0f;
        for (size_t i = 0; i < spans.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_GE (spans[i].start, end - 1e-4f);
            EXPECT_GT (spans[i].size, 0.0f);
            end = spans[i].start + spans[i].size;
            EXPECT_LE (end, c.length + 1e-4f);
            if (c.needsHeld)
                EXPECT_GE (spans[i].size, c.needs[i] - 1e-4f);
        }
    }
}

TEST (CanvasArrange, TidyOfDriftingRowsGivesEveryFrameItsOwnCell)
{
    // Rows drifting by 0.3 make the reading order intransitive; every frame still gets a cell.
    juce::Random random (1213);
    std::vector<GridRect> rects;
    for (int i = 0; i < 200; ++i)
        rects.push_back ({ random.nextFloat() * 12.0f, (float) i * 0.3f * (random.nextBool() ? 1.0f : 0.5f), 1, 1 });

    // With 200 frames an order that depends on which pairs are compared could lose or repeat an
    // entry, and two frames would then share a cell.
    const auto out = CanvasArrange::tidy (rects, {}, 12, 8);
    std::set<std::pair<int, int>> cells;

    // Positions are keyed in hundredths of a cell to absorb float noise. Frames that land on the
    // same spot collapse into one entry, so the set is as large as the input only if all the
    // positions differ.
    for (const auto& r : out)
        cells.insert ({ (int) std::lround (r.gx * 100.0f), (int) std::lround (r.gy * 100.0f) });

    EXPECT_EQ (cells.size(), rects.size());
}

namespace
{
// Three frames at uneven positions, so that each operation below has something to change. The
// owner is built from the canvas and must stay declared after it.
class CanvasArrangeUndo : public ::testing::Test
{
protected:
    CanvasArrangeUndo()
    {
        canvas.setSize (1200, 800);
        canvas.addWidget ("A", 7, 1, 2, 1, {});
        canvas.addWidget ("B", 0.5f, 2.25f, 3, 1, {});
        canvas.addWidget ("C", 3, 5, 2, 2, {});
    }

    // Layouts are compared as their whole XML text, so a restore that is off in one attribute of
    // one frame fails too.
    juce::String text() const { return canvas.buildLayoutXml (false)->toString(); }

    WidgetCanvas canvas { testFactory(), testTypes() };
    FakeOwner owner { canvas };
};
} // namespace

TEST_F (CanvasArrangeUndo, EachOperationIsOneStepThatUndoRestoresExactly)
{
    struct Case
    {
        const char* name;
        std::function<void (WidgetCanvas&)> run;
    };

    const Case cases[] {
        { "align right", [] (WidgetCanvas& c)
          {
              c.selectFrame (c.frames[1], {});
              c.alignSelected (2);
          } },
        { "distribute across", [] (WidgetCanvas& c)
          { c.distributeAll (0); } },
        { "distribute down", [] (WidgetCanvas& c)
          { c.distributeAll (1); } },
        { "tidy", [] (WidgetCanvas& c)
          { c.tidyUp(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = text();
        // The owner's counter runs on from case to case, so each case compares with the count at
        // its start, while the undo stack is emptied to be counted from zero.
        const int changes = owner.layoutChanges;
        canvas.undoStack.clear();

        c.run (canvas);
        // Without this an operation that did nothing would pass the undo comparison below.
        EXPECT_NE (text(), before);
        EXPECT_EQ (canvas.undoStack.size(), 1u);
        EXPECT_EQ (owner.layoutChanges, changes + 1);
        // The operation must have saved by the time it returns: the file on disk is compared with
        // the layout before the undo.
        EXPECT_EQ (WidgetCanvas::layoutFile().loadFileAsString(), canvas.buildLayoutXml (true)->toString());

        canvas.undo();
        EXPECT_EQ (text(), before);
    }
}

TEST_F (CanvasArrangeUndo, NothingToArrangeTakesNoStep)
{
    // No frame has been selected here, so there is nothing to align.
    canvas.alignSelected (0);
    EXPECT_TRUE (canvas.undoStack.empty());

    // Only frame A is left. Its gx must stay at 7, as for the single rectangle above, and no step
    // may be recorded for the unchanged layout.
    canvas.frames.removeRange (1, 2);
    canvas.distributeAll (0);
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_EQ (canvas.frames[0]->gx, 7.0f);

    canvas.frames.clear();
    canvas.tidyUp();
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_EQ (owner.layoutChanges, 0);
}

TEST_F (CanvasArrangeUndo, TidyUsesTheCatalogueMinimumWithinTheGrid)
{
    // The keyboard's catalogue minimum is wider than a tidy cell of a 2-column canvas, but not
    // than the grid of 5; on a grid narrower than the minimum it takes the whole width.
    for (const int cols : { 5, 2 })
    {
        SCOPED_TRACE (cols);
        canvas.frames.clear();
        canvas.cols = cols;
        canvas.addWidget ("chordName", 0, 0, 1, 1, {});
        auto* keyboard = canvas.frameOf (canvas.addWidget ("keyboard", 1, 0, 2, 1, {}));
        canvas.tidyUp();
        // Guards the test itself. Two frames side by side get 0.85 of half the columns, 2.125 on 5
        // and 0.85 on 2; if the catalogue minimum were no larger, the width below would not show
        // that it was used.
        ASSERT_GT ((float) keyboard->minW, 0.85f * (float) cols / 2.0f);
        EXPECT_NEAR (keyboard->gw, (float) juce::jmin (keyboard->minW, cols), 1e-5);
        EXPECT_GE (keyboard->gx, 0.0f);
        EXPECT_LE (keyboard->gx + keyboard->gw, (float) cols + 1e-5f);
        // The two frames were added side by side in one row, but the widened keyboard leaves no
        // room beside it, so it has to start below the chord name's bottom edge.
        EXPECT_GE (keyboard->gy, canvas.frames[0]->gy + canvas.frames[0]->gh - 1e-5f) << "a row of its own";
    }
}
