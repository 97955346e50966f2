/*
 * Drives a gradient editor through the mouse, key and button events a user would cause, then
 * checks its stops, selection, layout and callbacks. The fixture puts the editor inside a
 * component that supplies the theme and records each reported change, so a test can tell an edit
 * from an opening or a refused action. A test opens a gradient first, takes handle or strip
 * positions from the editor's own bounds, and sends events to those points. Button clicks and
 * theme changes take further steps: clicks arrive through the message loop, and a new theme is
 * announced to the component tree.
 */
#include "LookTestSupport.h"
#include "support/FieldFace.h"
#include "support/LookContextParent.h"

#include "look/GradientEditor.h"
#include "look/paint/AccentPaint.h"

#include <gtest/gtest.h>

#include <limits>

using LookTestSupport::mouseAt;

namespace
{
// Members are destroyed in reverse order, so the editor goes before the parent it is a child of.
struct GradientEditorTest : ::testing::Test
{
    void SetUp() override
    {
        // The theme is set before a test opens anything, because a new gradient copies its stops
        // from the accent at that moment.
        look.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint {}));
        look.addChildComponent (editor);
        editor.setSize (400, 200);
        editor.onChange = [this] (const SavedGradient& g)
        { changes.push_back (g); };
    }

    // Opens a gradient with a fixed name and id, so tests can see that both are kept. The gradient
    // passed by pointer ends with this call, while tests go on reading current() afterwards.
    void openWith (std::vector<GradientStop> stops)
    {
        SavedGradient g { "id-1", "Mine", std::move (stops) };
        editor.open (&g);
    }

    void press (juce::Point<float> p) { editor.mouseDown (mouseAt (editor, p)); }
    // The event carries the current point first and the point of the press second. A drag acts on
    // what the last press took hold of, so press() has to come before it.
    void drag (juce::Point<float> from, juce::Point<float> to) { editor.mouseDrag (mouseAt (editor, to, from)); }

    // The index must be that of an existing handle. Bounds are read afresh at each call, so after
    // a reorder the same index can lead to another stop.
    juce::Point<float> handleCentre (int i) const { return editor.handleBounds()[(size_t) i].getCentre().toFloat(); }

    LookContextParent look; // the editor's surroundings: it opens new gradients from their accent
    GradientEditor editor;
    std::vector<SavedGradient> changes;
};

// Keeps the stored order, so a comparison also shows whether the stops were sorted.
std::vector<float> positions (const SavedGradient& g)
{
    std::vector<float> out;
    for (const auto& s : g.stops)
        out.push_back (s.pos);
    return out;
}
} // namespace

TEST_F (GradientEditorTest, OpensANewGradientFromTheAccent)
{
    editor.open (nullptr);
    const auto& g = editor.current();
    EXPECT_EQ (g.name, "My gradient");
    EXPECT_EQ (editor.nameEditor().getText(), "My gradient");
    // No saved gradient supplied an id, so only the length of the new one can be checked.
    EXPECT_EQ (g.id.length(), 36);
    EXPECT_EQ (g.stops, (std::vector<GradientStop> { { 0.0f, 0xFF9F3838 }, { 1.0f, 0xFFFF8989 } }));
    EXPECT_EQ (editor.selectedStop(), 0);
    // Two stops are the minimum, so there is nothing to remove yet; the three-stop accent below
    // enables the button.
    EXPECT_FALSE (editor.removeControl().isEnabled());

    AccentPaint three;
    three.stops = { { 0.0f, 0xFF112233 }, { 0.4f, 0xFF445566 }, { 1.0f, 0xFF778899 } };
    // A different accent shows that a new gradient takes over the stops of the theme in force,
    // whatever their number, and not a fixed pair.
    look.context.setTheme (Theme::make (Theme::Mode::light, three));
    editor.open (nullptr);
    EXPECT_EQ (editor.current().stops, three.stops);
    EXPECT_TRUE (editor.removeControl().isEnabled());
    EXPECT_TRUE (changes.empty()); // opening is not an edit
}

TEST_F (GradientEditorTest, OpensASavedGradientAndMendsTooFewStops)
{
    // A single stop is not completed by a second one: the black stop at 0.3 is dropped and a
    // default pair takes its place, while name and id stay.
    openWith ({ { 0.3f, 0xFF000000 } });
    EXPECT_EQ (editor.current().stops, (std::vector<GradientStop> { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5B5B } }));
    EXPECT_EQ (editor.current().name, "Mine");
    EXPECT_EQ (editor.current().id, "id-1");

    // Stops are taken unchanged, even unsorted.
    openWith ({ { 0.8f, 0xFF000001 }, { 0.2f, 0xFF000002 } });
    EXPECT_EQ (positions (editor.current()), (std::vector<float> { 0.8f, 0.2f }));
}

TEST_F (GradientEditorTest, LayoutFollowsTheWidthWithAFloor)
{
    struct Case
    {
        int width, stripWidth, saveX, cancelX, removeX, removeWidth;
    };
    // The strip is the width less a margin of 12 on each side, but at least 80: 400 gives 376. At
    // 104 the subtraction gives exactly 80, so a width of 50 must lay out just as 104 does, with
    // the controls running past the edges.
    const Case cases[] = {
        { 400, 376, 292, 196, 294, 68 }, // the remove slot is narrower than the button
        { 50, 80, 4, -32, 72, 0 },
        { 104, 80, 4, -32, 72, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        openWith ({ { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFFFFFF } });
        editor.setSize (c.width, 200);
        EXPECT_EQ (editor.stripBounds(), juce::Rectangle<int> (12, 12, c.stripWidth, 54));
        EXPECT_EQ (editor.saveControl().getY(), 163);
        EXPECT_EQ (editor.saveControl().getBottom(), 191);
        EXPECT_EQ (editor.saveControl().getX(), c.saveX);
        EXPECT_EQ (editor.cancelControl().getWidth(), 88);
        EXPECT_EQ (editor.cancelControl().getX(), c.cancelX);
        EXPECT_EQ (editor.removeControl().getWidth(), c.removeWidth);
        EXPECT_EQ (editor.removeControl().getX(), c.removeX);
        // A handle is 14 wide and centred on its stop. At width 400 the last stop is at x = 12 +
        // 376 = 388, so its handle starts at 381.
        EXPECT_EQ (editor.handleBounds().back(), juce::Rectangle<int> (12 + c.stripWidth - 7, 68, 14, 18));
    }
    // With room to spare the controls keep fixed distances from the right edge, and the name field
    // keeps its size.
    editor.setSize (600, 200);
    EXPECT_EQ (editor.saveControl().getX(), 600 - 108);
    EXPECT_EQ (editor.cancelControl().getX(), 600 - 204);
    EXPECT_EQ (editor.removeControl().getX(), 600 - 132);
    EXPECT_EQ (editor.nameEditor().getBounds(), juce::Rectangle<int> (12, 100, 220, 26));
}

TEST_F (GradientEditorTest, ClickOnTheStripAddsAStopThatKeepsTheLook)
{
    openWith ({ { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFF0000 } });
    const auto strip = editor.stripBounds();
    // With the strip at x = 12 and 376 wide, the click lands at x = 200, which is position 0.5. A
    // y of 30 is within the strip, above the handles.
    press ({ (float) strip.getX() + (float) strip.getWidth() * 0.5f, 30.0f });

    ASSERT_EQ (editor.current().stops.size(), 3u);
    const auto added = editor.current().stops[1];
    EXPECT_FLOAT_EQ (added.pos, 0.5f);
    AccentPaint before;
    before.stops = { { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFF0000 } };
    // The new stop takes the colour the gradient had at that point before the click, so adding it
    // does not alter the picture.
    EXPECT_EQ (added.argb, before.at (0.5f));
    EXPECT_EQ (editor.selectedStop(), 1);
    EXPECT_TRUE (editor.removeControl().isEnabled());
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes.back(), editor.current());
    // Adding a stop selects it but does not take hold of it; a drag needs a press on a handle.
    EXPECT_FALSE (editor.isDragging());
}

TEST_F (GradientEditorTest, StripAcceptsAtMostTwelveStops)
{
    openWith ({ { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFF0000 } });
    const auto strip = editor.stripBounds();
    // Clicks spread out so no click lands on a handle's grab area.
    for (int i = 0; i < 14; ++i)
        press ({ (float) strip.getX() + 20.0f + 24.0f * (float) i, 20.0f });
    EXPECT_EQ (editor.current().stops.size(), 12u);
    EXPECT_EQ (changes.size(), 10u);

    press ({ 5.0f, 5.0f }); // outside the strip and the handles
    EXPECT_EQ (changes.size(), 10u);
}

TEST_F (GradientEditorTest, DraggingPastANeighbourReordersAndKeepsTheSelection)
{
    openWith ({ { 0.0f, 0xFF0000FF }, { 0.5f, 0xFF00FF00 }, { 1.0f, 0xFFFF0000 } });
    const auto start = handleCentre (0);
    press (start);
    EXPECT_TRUE (editor.isDragging());
    EXPECT_EQ (editor.selectedStop(), 0);
    // Taking hold of a handle selects its stop, but only a movement counts as an edit.
    EXPECT_TRUE (changes.empty());

    const auto strip = editor.stripBounds();
    // The blue stop goes from 0 to 0.75, past the green one at 0.5, so the order becomes green,
    // blue, red. The selection has to move to index 1 with it, or the next drag would move green.
    drag (start, { (float) strip.getX() + (float) strip.getWidth() * 0.75f, 300.0f }); // vertical motion ignored
    ASSERT_EQ (editor.current().stops.size(), 3u);
    EXPECT_EQ (editor.current().stops[1].argb, 0xFF0000FFu);
    EXPECT_FLOAT_EQ (editor.current().stops[1].pos, 0.75f);
    EXPECT_EQ (editor.selectedStop(), 1);

    drag (start, { (float) strip.getX() + (float) strip.getWidth() * 0.95f, 0.0f });
    EXPECT_EQ (editor.current().stops[1].argb, 0xFF0000FFu);
    EXPECT_EQ (editor.selectedStop(), 1);

    // At 1.0 blue ties with red. Equal positions keep the order they had, so blue stays at index 1
    // and red at 2.
    drag (start, { 5000.0f, 0.0f }); // clamped to the end, after the stop already there (stable)
    EXPECT_EQ (editor.current().stops[1].argb, 0xFF0000FFu);
    EXPECT_FLOAT_EQ (editor.current().stops[1].pos, 1.0f);
    EXPECT_EQ (editor.selectedStop(), 1);

    // Clamped to 0, blue passes green again and returns to index 0. Each of the four drags has
    // reported one change.
    drag (start, { -5000.0f, 0.0f });
    EXPECT_EQ (editor.current().stops[0].argb, 0xFF0000FFu);
    EXPECT_FLOAT_EQ (editor.current().stops[0].pos, 0.0f);
    EXPECT_EQ (editor.selectedStop(), 0);
    EXPECT_EQ (changes.size(), 4u);

    // A press on nothing stops the drag.
    press ({ 5.0f, 150.0f });
    drag ({ 5.0f, 150.0f }, { 200.0f, 20.0f });
    EXPECT_EQ (changes.size(), 4u);
}

TEST_F (GradientEditorTest, DeleteKeyRemovesTheSelectedStopButNeverBelowTwo)
{
    openWith ({ { 0.0f, 0xFF000001 }, { 0.3f, 0xFF000002 }, { 0.6f, 0xFF000003 }, { 1.0f, 0xFF000004 } });
    press (handleCentre (3));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (editor.current().stops.size(), 3u);
    // Index 3 no longer exists after the removal, so the selection moves down to 2. The backspace
    // that follows therefore removes the stop at 0.6.
    EXPECT_EQ (editor.selectedStop(), 2); // the new last stop
    EXPECT_EQ (editor.current().stops[2].argb, 0xFF000003u);

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (editor.current().stops.size(), 2u);
    EXPECT_FALSE (editor.removeControl().isEnabled());
    EXPECT_EQ (changes.size(), 2u);

    // With two stops the key is still consumed but removes nothing.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (editor.current().stops.size(), 2u);
    EXPECT_EQ (changes.size(), 2u);

    // A plain delete was consumed just above with the same two stops, so the refusal here comes
    // from the modifier alone. The key stays free for other shortcuts.
    for (const auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, mods, 0))) << mods;
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('x')));
}

TEST_F (GradientEditorTest, RemoveButtonRemovesTheSelectedStop)
{
    openWith ({ { 0.0f, 0xFF000001 }, { 0.3f, 0xFF000002 }, { 1.0f, 0xFF000004 } });
    press (handleCentre (1));
    editor.removeControl().triggerClick();
    // triggerClick only posts a message; the click reaches the button once the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (editor.current().stops,
               (std::vector<GradientStop> { { 0.0f, 0xFF000001 }, { 1.0f, 0xFF000004 } }));
    // Index 1 still exists after the removal, so it stays selected and now means the stop that
    // followed.
    EXPECT_EQ (editor.selectedStop(), 1);
}

TEST_F (GradientEditorTest, SaveTrimsTheNameAndFallsBackToGradient)
{
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    const Case cases[] = { { "   ", "Gradient" }, { "", "Gradient" }, { "  Dusk \n", "Dusk" }, { "Dawn", "Dawn" } };
    std::vector<SavedGradient> saves;
    editor.onSave = [&] (const SavedGradient& g)
    { saves.push_back (g); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Opening again resets the name to "Mine", so no case sees the text typed in the one
        // before.
        openWith ({ { 0.0f, 0xFF000001 }, { 1.0f, 0xFF000004 } });
        editor.nameEditor().setText (c.typed);
        editor.save();
        // back() on an empty vector is undefined, so a missing save has to end the test here.
        ASSERT_FALSE (saves.empty());
        EXPECT_EQ (saves.back().name, c.saved);
        EXPECT_EQ (saves.back().id, "id-1");
    }
    EXPECT_EQ (saves.size(), 4u);

    bool cancelled = false;
    editor.onCancel = [&]
    { cancelled = true; };
    editor.cancelControl().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (cancelled);
    // Cancelling does not save as well.
    EXPECT_EQ (saves.size(), 4u);
}

TEST_F (GradientEditorTest, SortKeepingSelectionFollowsTheStop)
{
    // Opening does not sort, so the stops are still out of order when the sort is called below.
    openWith ({ { 0.9f, 0xFF000001 }, { 0.1f, 0xFF000002 }, { 0.1f, 0xFF000003 }, { 0.5f, 0xFF000004 } });
    // Select the third stop by its handle, then sort: it moves to index 1, after its equal.
    press (handleCentre (2));
    ASSERT_EQ (editor.selectedStop(), 1); // handles 1 and 2 overlap: the first wins
    press (handleCentre (0));
    EXPECT_EQ (editor.selectedStop(), 0);
    // The stop at 0.9 moves from index 0 to index 3, and the selection must move with it, not stay
    // on the index.
    editor.sortKeepingSelection();
    EXPECT_EQ (positions (editor.current()), (std::vector<float> { 0.1f, 0.1f, 0.5f, 0.9f }));
    EXPECT_EQ (editor.current().stops[1].argb, 0xFF000003u); // stable for equal positions
    EXPECT_EQ (editor.selectedStop(), 3);
}

TEST_F (GradientEditorTest, PaintsTheStripAcrossItsWidth)
{
    openWith ({ { 0.0f, 0xFF0000FF }, { 1.0f, 0xFFFF0000 } });
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    {
        // The inner block ends the graphics context before the pixels are read.
        juce::Graphics g (image);
        editor.paint (g);
    }
    const auto strip = editor.stripBounds();
    // Sampled just inside the ends: x = 14 is position 2/376, about 0.005, where red has risen to
    // only about 1 of 255. The limits of 10 and 240 leave room for rounding.
    const auto left = image.getPixelAt (strip.getX() + 2, 40), right = image.getPixelAt (strip.getRight() - 3, 40);
    EXPECT_GT (left.getBlue(), 240);
    EXPECT_LT (left.getRed(), 10);
    EXPECT_GT (right.getRed(), 240);
    EXPECT_LT (right.getBlue(), 10);
}

TEST_F (GradientEditorTest, RecolouringMakesTheStopOpaqueAndFollowsItAcrossChanges)
{
    openWith ({ { 0.0f, 0xFF000001 }, { 0.5f, 0xFF000002 }, { 1.0f, 0xFF000004 } });
    // The test keeps the colour box: a call-out on the shared display closes whenever another
    // window there takes the focus.
    std::unique_ptr<juce::ColourSelector> chooser;
    juce::Rectangle<int> shownBeside;
    // The editor hands over ownership of the box. Held in a local, it is destroyed before the
    // fixture's editor.
    editor.showColourBox = [&] (std::unique_ptr<juce::ColourSelector> box, juce::Rectangle<int> screenArea)
    {
        chooser = std::move (box);
        shownBeside = screenArea;
    };
    editor.mouseDoubleClick (mouseAt (editor, handleCentre (1), std::nullopt, {}, 2));
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getCurrentColour().getARGB(), 0xFF000002u);
    // The area is in screen coordinates, not the editor's own.
    EXPECT_EQ (shownBeside, editor.localAreaToGlobal (editor.handleBounds()[1]));

    auto choose = [&] (juce::uint32 argb)
    {
        // The synchronous notification reaches the editor before this returns, so its stop can be
        // checked straight away.
        chooser->setCurrentColour (juce::Colour (argb), juce::sendNotificationSync);
        // The expected colour is what the box now holds, made opaque. The comparison then does not
        // depend on whether the box keeps the transparency of 0x8012AB34.
        return chooser->getCurrentColour().withAlpha ((juce::uint8) 0xFF).getARGB();
    };
    const auto first = choose (0x8012AB34);
    EXPECT_EQ (editor.current().stops[1].argb, first);
    EXPECT_EQ (first >> 24, 0xFFu);
    EXPECT_NE (first, 0xFF000002u);
    const auto second = choose (0xFF5678EF);
    EXPECT_NE (second, first);
    EXPECT_EQ (editor.current().stops[1].argb, second); // found again by its new colour
    EXPECT_EQ (editor.current().stops[0].argb, 0xFF000001u);
    EXPECT_EQ (editor.current().stops[2].argb, 0xFF000004u);
    EXPECT_EQ (changes.size(), 2u);
}

// The name field sits on the look's field colour, as every other text field does, not on the
// faceplate (pure black in the dark theme, pure white in the light one).
TEST_F (GradientEditorTest, TheNameFieldTakesTheLooksFieldColourInBothThemes)
{
    look.setSize (editor.getWidth(), editor.getHeight());
    // The fixture adds the editor as an invisible child, and a parent does not paint those.
    editor.setVisible (true);
    editor.open (nullptr);
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        SCOPED_TRACE (mode == Theme::Mode::dark ? "dark" : "light");
        look.context.setTheme (Theme::make (mode, {}));
        // The editor stays open through both rounds, so its name field has to take up the new
        // colour from this notice, without being opened again.
        look.sendLookAndFeelChange();
        const auto& theme = look.context.theme();
        // If the two colours were equal, the check below could not tell the field from the
        // faceplate.
        ASSERT_NE (theme.bgElevated, theme.faceplate);
        EXPECT_EQ (fieldFace (look, editor.nameEditor()), juce::Colour (theme.bgElevated));
    }
}

TEST_F (GradientEditorTest, SurvivesMangledSavedGradients)
{
    // The fixed seed gives the same sequence of random numbers on each run.
    juce::Random random (24);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -3.0f, 7.5f, 1e30f, -1e30f, 0.0f, 1.0f };
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    for (int round = 0; round < 300; ++round)
    {
        SavedGradient g { "x", "y", {} };
        // From 0 to 39 stops, so both fewer than the two an editor needs and more than the twelve
        // that clicks can reach.
        const int count = random.nextInt (40);
        for (int i = 0; i < count; ++i)
            g.stops.push_back ({ random.nextBool() ? odd[random.nextInt ((int) std::size (odd))] : random.nextFloat(),
                                 (juce::uint32) random.nextInt() });
        editor.open (&g);
        // Widths from 0 to 599 include those below the strip's minimum.
        editor.setSize (random.nextInt (600), 200);
        juce::Graphics gr (image);
        editor.paint (gr);
        // The points cover the strip, the handles and the space around them, so a press may add a
        // stop, take hold of one or hit nothing.
        const juce::Point<float> p ((float) random.nextInt (500) - 50.0f, (float) random.nextInt (120));
        press (p);
        drag (p, { (float) random.nextInt (800) - 200.0f, 0.0f });
        editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        // Holds even when the gradient came with no stops or one and a delete followed: opening
        // supplies a pair, and the key stops at two.
        ASSERT_GE (editor.current().stops.size(), 2u);
        ASSERT_LE (editor.handleBounds().size(), editor.current().stops.size());
    }
}
