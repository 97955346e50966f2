/*
 * Checks the metronome bar by calling its mouse, editor, timer and paint functions on a real
 * metronome. Input changes the metronome's controls; a block of its audio side turns them into
 * published values, and the bar shows those at its next timer call or paint. The run switch is the
 * exception: the bar follows its control without a block. The fixture supplies the clock for taps
 * and counts the bar's change callbacks. The later tests paint into images and look for the lamps,
 * the tempo digits and the badge of a locked tempo.
 */
#include "widgets/timeline/MetronomeBar.h"

#include "engine/audio/Metronome.h"
#include "look/HarmoFonts.h"
#include "support/LookContextParent.h"
#include "support/RepaintCounter.h"
#include "support/TestMouse.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kBarBlock = 512;

/** A host that plays at a tempo, so the metronome follows it and locks its tempo. */
struct PlayingHost final : juce::AudioPlayHead
{
    // Gives the same answer at each call: playing, yet at position 0. That is enough to lock the
    // tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // Unlike the metronome's own 120, so a host tempo written into the controls would show.
        info.setBpm (90.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        return info;
    }
};

/** A bar on a real metronome, laid out wide enough for every cell. */
struct BarFixture
{
    Metronome metronome;
    MetronomeBar bar { metronome };
    juce::AudioBuffer<float> clicks { 2, kBarBlock };
    double nowMs = 10000.0;
    int changes = 0;

    // Both callbacks hold this fixture's address, so it must stay where it was built. The bounds
    // lay out the cells; at a small width some cells are empty.
    explicit BarFixture (int width = 420, int height = 40)
    {
        metronome.prepare (48000.0);
        // Time stands still unless a test moves nowMs, which makes tap intervals exact.
        bar.clockMs = [this]
        { return nowMs; };
        bar.onChange = [this]
        { ++changes; };
        bar.setBounds (0, 0, width, height);
    }

    /** Runs the audio thread's side for a block, so the bar's cells show what was set. */
    void block (juce::AudioPlayHead* host = nullptr)
    {
        metronome.advance (clicks, kBarBlock, host, {});
    }

    // The cell must be laid out: a cell dropped for lack of width has empty bounds, and their
    // centre is no place to press.
    juce::Point<float> centreOf (MetronomeBar::Cell cell) const { return bar.cellBounds (cell).getCentre().toFloat(); }

    // A whole press at the cell's centre: down, two drags if dy is not 0, then up. Negative dy is
    // upwards. The drags and the release name the same starting point, and the release carries no
    // button, as it is no longer held.
    void press (MetronomeBar::Cell cell, float dy = 0.0f, juce::ModifierKeys mods = {})
    {
        const auto at = centreOf (cell);
        bar.mouseDown (mouseEventOn (bar, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), at));
        if (dy != 0.0f)
        {
            // Two steps, so the threshold and the step after it both run.
            bar.mouseDrag (mouseEventOn (bar, at.translated (0.0f, dy / 2.0f), mods.withFlags (juce::ModifierKeys::leftButtonModifier), at, 1, true));
            bar.mouseDrag (mouseEventOn (bar, at.translated (0.0f, dy), mods.withFlags (juce::ModifierKeys::leftButtonModifier), at, 1, true));
        }
        bar.mouseUp (mouseEventOn (bar, at.translated (0.0f, dy), mods, at, 1, dy != 0.0f));
    }

    void wheel (MetronomeBar::Cell cell, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const auto at = centreOf (cell);
        bar.mouseWheelMove (mouseEventOn (bar, at, mods, at), details);
    }

    // Opens the editor with a double click, replaces its text without a change message and commits
    // at once, so neither keyboard focus nor the message loop is needed.
    void type (MetronomeBar::Cell cell, const juce::String& text)
    {
        const auto at = centreOf (cell);
        bar.mouseDoubleClick (mouseEventOn (bar, at, {}, at, 2));
        bar.inlineEditor().setText (text, false);
        bar.commitEdit();
    }

    double bpm() const { return metronome.controls().bpm.load(); }
    int numerator() const { return metronome.controls().numerator.load(); }
    int denominator() const { return metronome.controls().denominator.load(); }
};

using Cell = MetronomeBar::Cell;

// Runs the message loop for 40 ms so that posted callbacks arrive; without it a key press on the
// editor would still be pending at the check.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
}
} // namespace

// The index counts the denominators 1, 2, 4, 8 and 16. 3 is as far from 2 as from 4 and gives 2,
// index 1; 12 gives 8, index 3. Values off either end take the nearest end, so 100 gives index 4
// and -5 index 0.
TEST (MetronomeBar, NearestDenominatorPrefersTheSmallerOnATie)
{
    const std::pair<int, int> cases[] { { 3, 1 }, { 6, 2 }, { 12, 3 }, { 100, 4 }, { 1, 0 }, { 0, 0 }, { -5, 0 }, { 16, 4 } };
    for (const auto& [value, index] : cases)
    {
        SCOPED_TRACE (value);
        EXPECT_EQ (MetronomeBar::nearestDenominatorIndex (value), index);
    }
}

TEST (MetronomeBar, TypedValuesAreClampedAndEmptyOrZeroChangeNothing)
{
    struct Case
    {
        Cell cell;
        const char* text;
        double bpm;
        int numerator, denominator;
    };
    const Case cases[] {
        { Cell::denominator, "3", 120.0, 4, 2 },
        { Cell::denominator, "6", 120.0, 4, 4 },
        { Cell::denominator, "12", 120.0, 4, 8 },
        { Cell::denominator, "0", 120.0, 4, 4 },
        { Cell::denominator, "", 120.0, 4, 4 },
        { Cell::tempo, "500", 400.0, 4, 4 },
        { Cell::tempo, "10", 20.0, 4, 4 },
        { Cell::tempo, "120.5", 120.5, 4, 4 },
        { Cell::tempo, "", 120.0, 4, 4 },
        { Cell::numerator, "20", 120.0, 16, 4 },
        { Cell::numerator, "0", 120.0, 4, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.cell) + " '" + c.text + "'");
        BarFixture f;
        // A typed 0 leaves the denominator at 4, though the nearest one to 0 would be 1, so the
        // commit has to turn it down before rounding. Tempo stays within 20 to 400 and the
        // numerator within 1 to 16: 500 becomes 400 and 20 becomes 16.
        f.type (c.cell, c.text);
        EXPECT_DOUBLE_EQ (f.bpm(), c.bpm);
        EXPECT_EQ (f.numerator(), c.numerator);
        EXPECT_EQ (f.denominator(), c.denominator);
        // Whatever the outcome the editor closes and the owner hears of it.
        EXPECT_FALSE (f.bar.inlineEditor().isVisible());
        EXPECT_EQ (f.bar.editing(), MetronomeBar::EditMode::none);
        EXPECT_EQ (f.changes, 1);
    }
}

TEST (MetronomeBar, EditorOpensOnTheSetTempoWithTwoDecimalsAndEscapeAppliesNothing)
{
    BarFixture f;
    const auto at = f.centreOf (Cell::tempo);
    f.bar.mouseDoubleClick (mouseEventOn (f.bar, at, {}, at, 2));
    ASSERT_TRUE (f.bar.inlineEditor().isVisible());
    EXPECT_EQ (f.bar.inlineEditor().getText(), "120.00");
    EXPECT_EQ (f.bar.inlineEditor().getBounds(), f.bar.cellBounds (Cell::tempo));

    f.bar.inlineEditor().setText ("99", false);
    // Escape closes the edit without a commit, so 99 is dropped and, unlike a commit that changes
    // nothing, it does not call onChange.
    f.bar.inlineEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump(); // the editor posts its key callbacks
    EXPECT_FALSE (f.bar.inlineEditor().isVisible());
    EXPECT_DOUBLE_EQ (f.bpm(), 120.0);
    EXPECT_EQ (f.changes, 0);
}

TEST (MetronomeBar, ReturnThenFocusLossCommitsOnce)
{
    BarFixture f;
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    juce::Component window;
    window.setBounds (0, 0, 500, 80);
    window.addAndMakeVisible (f.bar);
    window.addAndMakeVisible (other);
    other.setBounds (0, 50, 20, 20);
    // Keyboard focus in JUCE needs a component showing in a desktop window, so this test puts the
    // bar in a real one.
    window.addToDesktop (0);
    window.setVisible (true);

    const auto at = f.centreOf (Cell::tempo);
    f.bar.mouseDoubleClick (mouseEventOn (f.bar, at, {}, at, 2));
    ASSERT_TRUE (f.bar.inlineEditor().isVisible());
    f.bar.inlineEditor().setText ("90", false);
    ASSERT_TRUE (f.bar.inlineEditor().hasKeyboardFocus (false));
    // Return and the focus moving on before either posted callback arrives: both then run.
    f.bar.inlineEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    other.grabKeyboardFocus();
    pump();

    EXPECT_DOUBLE_EQ (f.bpm(), 90.0);
    // Whichever callback comes second must find the edit already closed, or the change would be
    // reported twice.
    EXPECT_EQ (f.changes, 1);
    window.removeFromDesktop();
}

TEST (MetronomeBar, DragsStepByDistanceAndAShortMoveIsAClick)
{
    struct Case
    {
        Cell cell;
        float dy; // negative: upwards
        bool shift;
        double bpm;
        int numerator, denominator;
    };
    const Case cases[] {
        { Cell::numerator, -16.0f, false, 120.0, 6, 4 },
        { Cell::numerator, 40.0f, false, 120.0, 1, 4 },
        { Cell::denominator, -20.0f, false, 120.0, 4, 16 },
        { Cell::denominator, 10.0f, false, 120.0, 4, 2 },
        { Cell::tempo, -10.0f, false, 125.0, 4, 4 },
        { Cell::tempo, -10.0f, true, 121.0, 4, 4 },
        { Cell::tempo, 1000.0f, false, 20.0, 4, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.cell) + " by " + juce::String (c.dy));
        BarFixture f;
        // Counted from the start value, the numerator moves 1 per 8 pixels, the denominator one
        // place per 10, and the tempo 0.5 BPM per pixel or 0.1 with shift. So -16 takes 4 to 6,
        // -20 takes 4 to 16, and -10 takes 120 to 125 or 121. 1000 down would give -380 and stops
        // at 20.
        f.press (c.cell, c.dy, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_DOUBLE_EQ (f.bpm(), c.bpm);
        EXPECT_EQ (f.numerator(), c.numerator);
        EXPECT_EQ (f.denominator(), c.denominator);
        EXPECT_GE (f.changes, 1); // at least the drag's end
    }
}

TEST (MetronomeBar, APressThatMovedThreePixelsNeverTogglesOrTaps)
{
    for (const auto cell : { Cell::run, Cell::tap })
    {
        SCOPED_TRACE ((int) cell);
        BarFixture f;
        f.press (Cell::tap); // a first tap, so a second would measure
        f.nowMs += 500.0;
        f.changes = 0;
        // Sent as moves of 1.5 and 3 pixels; the second reaches the distance that makes a press a
        // drag.
        f.press (cell, -3.0f);
        EXPECT_FALSE (f.metronome.controls().running.load());
        EXPECT_DOUBLE_EQ (f.bpm(), 120.0);
        // tapCount counts measured intervals, so it is 0 after the first tap. It is what tells
        // here: a tap taken after 500 ms would measure 120 BPM, the tempo already set.
        EXPECT_EQ (f.metronome.tapState().tapCount, 0);
        EXPECT_EQ (f.changes, 1); // the drag's end only

        // Two pixels is still a click.
        f.press (cell, -2.0f);
        if (cell == Cell::run)
            EXPECT_TRUE (f.metronome.controls().running.load());
        else
            EXPECT_EQ (f.metronome.tapState().tapCount, 1);
    }
}

TEST (MetronomeBar, WheelStepsEachCellAndIgnoresAZeroDelta)
{
    struct Case
    {
        Cell cell;
        float delta;
        bool shift;
        double bpm;
        int numerator, denominator;
        int changes;
    };
    const Case cases[] {
        { Cell::numerator, 1.0f, false, 120.0, 5, 4, 1 },
        { Cell::numerator, -1.0f, false, 120.0, 3, 4, 1 },
        { Cell::denominator, 1.0f, false, 120.0, 4, 8, 1 },
        { Cell::denominator, -1.0f, false, 120.0, 4, 2, 1 },
        { Cell::tempo, 1.0f, false, 121.0, 4, 4, 1 },
        { Cell::tempo, -1.0f, true, 119.9, 4, 4, 1 },
        { Cell::tempo, 0.0f, false, 120.0, 4, 4, 0 },
        { Cell::run, 1.0f, false, 120.0, 4, 4, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.cell) + " by " + juce::String (c.delta));
        BarFixture f;
        f.wheel (c.cell, c.delta, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        // One notch moves the numerator by 1, the denominator to its neighbour and the tempo by 1
        // BPM, or by 0.1 with shift; 119.9 is not exact in binary, hence the tolerance. A zero
        // delta and the run cell change nothing and report nothing.
        EXPECT_NEAR (f.bpm(), c.bpm, 1e-9);
        EXPECT_EQ (f.numerator(), c.numerator);
        EXPECT_EQ (f.denominator(), c.denominator);
        EXPECT_EQ (f.changes, c.changes);
    }
}

TEST (MetronomeBar, WheelStopsAtTheEnds)
{
    BarFixture f;
    // Twenty steps are more than the 12 from 4 to 16, and the forty below more than the 15 back to
    // 1, so both values must stop at the ends and not wrap.
    for (int i = 0; i < 20; ++i)
    {
        f.wheel (Cell::numerator, 1.0f);
        f.wheel (Cell::denominator, 1.0f);
    }
    EXPECT_EQ (f.numerator(), 16);
    EXPECT_EQ (f.denominator(), 16);
    for (int i = 0; i < 40; ++i)
    {
        f.wheel (Cell::numerator, -1.0f);
        f.wheel (Cell::denominator, -1.0f);
    }
    EXPECT_EQ (f.numerator(), 1);
    EXPECT_EQ (f.denominator(), 1);
}

// One gap gives 60000 / gap in BPM: 500 ms is 120 and 400 ms is 150, while 100 ms would be 600 and
// is held at 400. A gap of 1000 ms still measures; one of 2500 ms makes that tap a first tap again
// and leaves the tempo as it was.
TEST (MetronomeBar, TapsMeasureTheTempoAndALongPauseStartsAfresh)
{
    struct Case
    {
        std::vector<double> gapsMs; // before each tap after the first
        double bpm;
    };
    const Case cases[] {
        { {}, 120.0 },                                    // one tap measures nothing
        { { 500.0 }, 120.0 },                             // 120 from the second tap on
        { { 500.0, 500.0, 500.0 }, 120.0 },               //
        { { 1000.0 }, 60.0 },                             //
        { { 500.0, 2500.0 }, 120.0 },                     // the pause restarts, the 120 stays
        { { 500.0, 2500.0, 400.0 }, 150.0 },              // and the next tap measures anew
        { { 100.0 }, 400.0 },                             // clamped
        { { 600.0, 600.0, 600.0, 600.0, 300.0 }, 120.0 }, // four intervals weigh: (3 × 600 + 300 ...) see below
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapsMs.size());
        BarFixture f;
        f.press (Cell::tap);
        for (const double gap : c.gapsMs)
        {
            f.nowMs += gap;
            f.press (Cell::tap);
        }
        // This row has its own check; its bpm column is not read. Here 540 ms is also the mean of
        // the five gaps. Keeping just the last four, (3 × 600 + 300) / 4 = 525 ms, would give
        // about 114.29 BPM and fail.
        if (c.gapsMs.size() == 5)
        {
            // Four intervals of 600 make a sum of 2400; the fifth tap keeps four intervals' weight:
            // (2400 + 300) - 2700 / 5 = 2160 over 4 = 540 ms, about 111.11 BPM.
            EXPECT_NEAR (f.bpm(), 60000.0 / 540.0, 1e-9);
            EXPECT_EQ (f.metronome.tapState().tapCount, 4);
        }
        else
        {
            EXPECT_NEAR (f.bpm(), c.bpm, 1e-9);
        }
        EXPECT_EQ (f.changes, (int) c.gapsMs.size() + 1);
    }
}

TEST (MetronomeBar, StartRequestsABeatResetAndStopDoesNot)
{
    BarFixture f;
    f.press (Cell::run);
    EXPECT_TRUE (f.metronome.controls().running.load());
    EXPECT_TRUE (f.metronome.controls().resetRequest.load());

    f.block(); // the audio thread takes the request
    // With the old request still standing, the check after the stop could not tell it from a new
    // one.
    ASSERT_FALSE (f.metronome.controls().resetRequest.load());
    f.press (Cell::run);
    EXPECT_FALSE (f.metronome.controls().running.load());
    EXPECT_FALSE (f.metronome.controls().resetRequest.load());
    EXPECT_EQ (f.changes, 2);
}

TEST (MetronomeBar, TheLampsAndTapSayWhatAClickDoesInTheirTips)
{
    BarFixture f;
    const auto tipOf = [&f] (Cell cell)
    { return f.bar.tipAt (f.bar.cellBounds (cell).getCentre()); };
    EXPECT_EQ (tipOf (Cell::run), "Start the metronome");
    EXPECT_EQ (tipOf (Cell::tap), "Tap the tempo");
    EXPECT_TRUE (tipOf (Cell::tempo).isNotEmpty());
    EXPECT_TRUE (tipOf (Cell::numerator).isNotEmpty());
    EXPECT_EQ (f.bar.tipAt ({ -5, -5 }), juce::String()) << "outside every cell";

    f.press (Cell::run);
    EXPECT_EQ (tipOf (Cell::run), "Stop the metronome");
}

TEST (MetronomeBar, AHostTempoLocksTheTempoAndTheMeter)
{
    BarFixture f;
    PlayingHost host;
    // The lock is a published value, so this block has to run before the input is tried.
    f.block (&host);
    ASSERT_TRUE (f.metronome.published().tempoLocked.load());
    ASSERT_EQ (f.metronome.published().tempoSource.load(), (int) Metronome::TempoSource::host);

    f.press (Cell::tempo, -20.0f);
    f.wheel (Cell::tempo, 1.0f);
    f.press (Cell::tap);
    f.nowMs += 500.0;
    f.press (Cell::tap);
    f.press (Cell::numerator, -16.0f);
    f.wheel (Cell::denominator, 1.0f);
    for (const auto cell : { Cell::tempo, Cell::numerator, Cell::denominator })
    {
        const auto at = f.centreOf (cell);
        f.bar.mouseDoubleClick (mouseEventOn (f.bar, at, {}, at, 2));
        EXPECT_FALSE (f.bar.inlineEditor().isVisible());
    }
    // The host's 90 BPM is followed but not written into the controls, which keep the metronome's
    // own 120.
    EXPECT_DOUBLE_EQ (f.bpm(), 120.0);
    EXPECT_EQ (f.numerator(), 4);
    EXPECT_EQ (f.denominator(), 4);

    // The run switch stays free.
    f.press (Cell::run);
    EXPECT_TRUE (f.metronome.controls().running.load());
}

TEST (MetronomeBar, NarrowingDropsTapThenTheSignature)
{
    BarFixture f;
    const auto m = f.bar.computeMetrics (40);
    const int all = m.naturalWidth();
    // Dropping a cell also frees the gap beside it. These widths just fit, so the cell dropped
    // next must still show at the width and be gone one pixel below.
    const int withoutTap = all - m.tapWidth - m.gap;
    const int withoutSignature = withoutTap - m.signatureWidth - m.gap;

    struct Case
    {
        int width;
        bool tap, signature;
    };
    const Case cases[] { { all, true, true }, { all - 1, false, true }, { withoutTap, false, true }, { withoutTap - 1, false, false }, { withoutSignature, false, false }, { 10, false, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        f.bar.setSize (c.width, 40);
        EXPECT_EQ (! f.bar.cellBounds (Cell::tap).isEmpty(), c.tap);
        EXPECT_EQ (! f.bar.signatureBounds().isEmpty(), c.signature);
        // Tempo and run stay, at their own widths where they fit, else sharing the bar's width.
        const auto tempo = f.bar.cellBounds (Cell::tempo), run = f.bar.cellBounds (Cell::run);
        if (c.width >= withoutSignature)
        {
            EXPECT_EQ (tempo.getWidth(), m.tempoWidth);
            EXPECT_EQ (run.getWidth(), m.runWidth);
        }
        EXPECT_GT (run.getX(), tempo.getRight());
        // At 10 pixels the right pad, round (0.16 × 40) = 6, leaves only 4 for both cells. The
        // second bound then lets the run cell end at most a gap behind the tempo cell.
        EXPECT_LE (run.getRight(), juce::jmax (c.width - m.pad, tempo.getRight() + m.gap)) << "inside the bar";
    }
}

TEST (MetronomeBar, MetricsFollowTheHeightAndAFixedFontSize)
{
    BarFixture f;
    const auto tall = f.bar.computeMetrics (60), low = f.bar.computeMetrics (20);
    EXPECT_EQ (tall.pad, 10); // round (0.16 × 60)
    EXPECT_EQ (low.pad, 3);
    EXPECT_EQ (low.gap, 5);
    EXPECT_FLOAT_EQ (low.tempoSize, 13.0f); // clamped at its least
    EXPECT_GT (tall.tempoWidth, low.tempoWidth);

    f.bar.fixedFontSize = 14.5f;
    const auto fixed = f.bar.computeMetrics (60);
    // A fixed font size stands in for both the label's and the tempo's size, and the cell padding
    // follows from it.
    EXPECT_FLOAT_EQ (fixed.labelSize, 14.5f);
    EXPECT_FLOAT_EQ (fixed.tempoSize, 14.5f);
    EXPECT_EQ (fixed.cellPad, 9); // round (0.6 × 14.5)
}

TEST (MetronomeBar, TheTimerRepaintsOnlyWhenTheShownValuesChange)
{
    BarFixture f;
    f.bar.setVisible (true);
    f.bar.timerCallback(); // takes the first snapshot
    RepaintCounter repaints (f.bar);

    // Idle: nothing changed, nothing is painted.
    for (int i = 0; i < 5; ++i)
    {
        f.block();
        f.bar.timerCallback();
    }
    EXPECT_EQ (repaints.count(), 0);

    // A set value shows once the audio thread published it.
    f.metronome.controls().bpm = 150.0;
    f.bar.timerCallback();
    // The bar compares published values, and no block has published the 150 yet.
    EXPECT_EQ (repaints.count(), 0);
    f.block();
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 1);

    // A tempo change that keeps the rounded value does not repaint by itself.
    f.metronome.controls().bpm = 150.2;
    f.block();
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 1);

    // Running: each beat repaints.
    f.metronome.controls().running = true;
    // No block runs between the switch and this call, so the start is seen in the control, unlike
    // the tempo.
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 2);
    const int beats = f.metronome.published().tickCount.load();
    // Ends only while the metronome runs. At 150.2 BPM a beat is about 19174 samples, so it takes
    // up to 38 blocks.
    while (f.metronome.published().tickCount.load() == beats)
        f.block();
    f.bar.timerCallback();
    EXPECT_EQ (repaints.count(), 3);
}

TEST (MetronomeBar, ItsOwnPollRestsWhileItIsHiddenAndWakesWhenItIsPaintedAgain)
{
    BarFixture f;
    juce::Component panel; // a page of the options panel, closed and opened
    panel.setBounds (f.bar.getBounds());
    panel.addAndMakeVisible (f.bar);
    ASSERT_TRUE (f.bar.pollsItself());

    panel.setVisible (false);
    f.bar.timerCallback();
    EXPECT_FALSE (f.bar.pollsItself()) << "a hidden bar wakes nothing";

    // What changed while it rested shows on the first paint, and the poll runs again.
    f.metronome.controls().bpm = 150.0;
    f.block();
    panel.setVisible (true);
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (image);
    // The paint restarts the poll and also takes the published values as shown, so the timer call
    // below finds no difference.
    panel.paintEntireComponent (g, false);
    EXPECT_TRUE (f.bar.pollsItself());
    {
        RepaintCounter repaints (f.bar);
        f.bar.timerCallback();
        EXPECT_EQ (repaints.count(), 0) << "the paint already took what changed";
    }
    f.bar.setCachedComponentImage (nullptr); // the counter's probe would paint in the bar's place

    // A bar its owner drives each frame keeps its poll stopped, hidden or shown.
    f.bar.followOwnerFrames();
    // From here on neither a timer call nor a paint may start the poll again, though the same
    // paint woke it above.
    panel.setVisible (false);
    f.bar.timerCallback();
    panel.setVisible (true);
    panel.paintEntireComponent (g, false);
    EXPECT_FALSE (f.bar.pollsItself());
}

TEST (MetronomeBar, OutsideAWidgetTheLampGlowsAsItsWindowsLookSays)
{
    // Builds the bar anew for each setting and runs it through the same single block, so both
    // pictures have the same lamp lit and differ just by the glow.
    const auto runCell = [] (bool glow)
    {
        BarFixture f;
        LookContextParent window (f.bar);
        window.setBounds (f.bar.getBounds());
        // Set on the window, since no widget's paint scope is open here.
        window.context.values().glowEnabled = glow;
        f.metronome.controls().running = true;
        f.block();
        juce::Image image (juce::Image::ARGB, f.bar.getWidth(), f.bar.getHeight(), true);
        juce::Graphics g (image);
        f.bar.paintEntireComponent (g, false);
        return image.getClippedImage (f.bar.cellBounds (Cell::run));
    };
    const auto on = runCell (true), off = runCell (false);
    int differing = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
}

namespace
{
/** The bar painted inside a window whose look has the glow off, so a lit lamp is flat. */
juce::Image paintedFlat (BarFixture& f, LookContextParent& window)
{
    window.setBounds (f.bar.getBounds());
    window.context.values().glowEnabled = false;
    juce::Image image (juce::Image::ARGB, f.bar.getWidth(), f.bar.getHeight(), true);
    juce::Graphics g (image);
    f.bar.paintEntireComponent (g, false);
    return image;
}

/** A block of a playing MIDI file the metronome follows: a file that declares its tempo locks it. */
void followPlayingFile (BarFixture& f)
{
    // The clock holds this local's address, so it has to live until advance() returns. The callers
    // then just read and paint, and run no block that would need it.
    const MeterSegment segment;
    Metronome::FileClock playingFile;
    playingFile.followFile = true;
    playingFile.playing = true;
    playingFile.meterSegs = &segment;
    playingFile.numMeterSegs = 1;
    // The same as the metronome's own tempo, so the bar reads 120.00 with the lock and without it.
    playingFile.fileBpm = 120.0;
    f.metronome.advance (f.clicks, kBarBlock, nullptr, playingFile);
}

// True if all four channels, alpha included, are within the tolerance. The default of 3 allows for
// rounding; the checks for a dark lamp use 20 and the search for smoothed letters and digits 40.
bool nearColour (juce::Colour seen, juce::Colour expected, int tolerance = 3)
{
    return std::abs (seen.getRed() - expected.getRed()) <= tolerance && std::abs (seen.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (seen.getBlue() - expected.getBlue()) <= tolerance && std::abs (seen.getAlpha() - expected.getAlpha()) <= tolerance;
}
} // namespace

TEST (MetronomeBar, TheLampOfTheBeatsSideLightsInTheDownbeatOrTheBeatColour)
{
    BarFixture f;
    LookContextParent window (f.bar);
    const auto& theme = window.context.theme();
    f.metronome.controls().running = true;
    f.metronome.controls().resetRequest = true;

    // The two lamps stand side by side at the run cell's middle, each as wide as half its height.
    const auto run = f.bar.cellBounds (Cell::run);
    // Has to agree with the bar's own lamp layout. A run cell 28 high gives lamps 14 wide with
    // centres 10.5 to either side, which leaves 7 between them.
    const float s = juce::jlimit (6.0f, 18.0f, 0.5f * (float) run.getHeight());
    const auto centreX = (float) (run.getX() + run.getWidth() / 2);
    const juce::Point<int> lamps[] { { juce::roundToInt (centreX - 0.75f * s), run.getCentreY() }, { juce::roundToInt (centreX + 0.75f * s), run.getCentreY() } };

    struct Case
    {
        int beat;
        int litSide; // 0 left, 1 right
        juce::Colour colour;
    };
    const Case cases[] { { 0, 0, juce::Colour (theme.beatDownbeat) }, { 1, 1, juce::Colour (MetronomeBar::kBeatColour) }, { 2, 0, juce::Colour (MetronomeBar::kBeatColour) }, { 3, 1, juce::Colour (MetronomeBar::kBeatColour) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beat);
        // Plays on from the case before until this beat is published. The cap ends the wait if the
        // beat does not come, and the check below then fails.
        for (int i = 0; i < 200000 && f.metronome.published().currentBeat.load() != c.beat; ++i)
            f.block();
        ASSERT_EQ (f.metronome.published().currentBeat.load(), c.beat);
        const auto image = paintedFlat (f, window);
        EXPECT_TRUE (nearColour (image.getPixelAt (lamps[c.litSide].x, lamps[c.litSide].y), c.colour)) << image.getPixelAt (lamps[c.litSide].x, lamps[c.litSide].y).toDisplayString (true);
        const auto other = image.getPixelAt (lamps[1 - c.litSide].x, lamps[1 - c.litSide].y);
        EXPECT_FALSE (nearColour (other, juce::Colour (theme.beatDownbeat), 20) || nearColour (other, juce::Colour (MetronomeBar::kBeatColour), 20)) << "the other lamp stays dark";
    }

    f.metronome.controls().running = false;
    // No block runs after the stop, so the paint has to take it from the control.
    const auto stopped = paintedFlat (f, window);
    for (const auto& lamp : lamps)
        for (const auto colour : { juce::Colour (theme.beatDownbeat), juce::Colour (MetronomeBar::kBeatColour) })
            EXPECT_FALSE (nearColour (stopped.getPixelAt (lamp.x, lamp.y), colour, 20)) << "no lamp lights while stopped";
}

TEST (MetronomeBar, ALockedTempoWearsTheBadgeOfWhatLocksIt)
{
    // A tall bar, so the badge's row stands clear of the tempo's digits.
    BarFixture f (560, 80);
    LookContextParent window (f.bar);
    const auto accent = juce::Colour (window.context.theme().accent);
    const auto badgeArea = f.bar.cellBounds (Cell::tempo).reduced (4, 3);
    // Has to be the bar's own badge font, or the pictures would not match: weight 600 at 0.32 of
    // the tempo size, held between 7 and 11. The band is the one row of text it fills at the top
    // of the badge area.
    const auto badgeFont = HarmoFonts::mono (window.context.values().interfaceFamily, juce::jlimit (7.0f, 11.0f, 0.32f * f.bar.computeMetrics (80).tempoSize), 600);
    const auto band = badgeArea.withHeight ((int) std::ceil (badgeFont.getHeight()));

    f.block();
    const auto unlocked = paintedFlat (f, window);
    // The bar with its own tempo and a word drawn over it where the badge goes.
    const auto withWord = [&] (const juce::String& word)
    {
        // A plain juce::Image copy shares its pixels; without createCopy() the first word would
        // stay in the unlocked picture and lie under the second.
        auto image = unlocked.createCopy();
        juce::Graphics g (image);
        g.setColour (accent);
        g.setFont (badgeFont);
        g.drawText (word, badgeArea, juce::Justification::topRight, false);
        return image;
    };
    // Summed channel differences over the badge's row.
    const auto difference = [&] (const juce::Image& a, const juce::Image& b)
    {
        int sum = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            }
        return sum;
    };
    const auto host = withWord ("HOST"), file = withWord ("FILE");
    const int apart = difference (host, file);
    // The later bounds are parts of this distance, so it has to be well above 0 for them to mean
    // anything.
    ASSERT_GT (apart, 2000) << "the two words tell apart";
    EXPECT_GT (difference (unlocked, host), apart / 2) << "the badge row is empty under an own tempo";

    PlayingHost playing;
    f.block (&playing);
    ASSERT_EQ (f.metronome.published().tempoSource.load(), (int) Metronome::TempoSource::host);
    const auto hostSeen = paintedFlat (f, window);
    EXPECT_LT (difference (hostSeen, host), apart / 10);

    followPlayingFile (f);
    ASSERT_EQ (f.metronome.published().tempoSource.load(), (int) Metronome::TempoSource::file);
    const auto fileSeen = paintedFlat (f, window);
    EXPECT_LT (difference (fileSeen, file), apart / 10);
}

TEST (MetronomeBar, NarrowingFurtherShrinksTheTempoAndItsBadgeRatherThanCuttingThem)
{
    HarmoFonts::loadEmbeddedTypefaces();
    struct Case
    {
        int width, height;
        bool badge;    // else the dimmed digits alone say the tempo is locked
        int digitRuns; // apart at a readable size; the smallest digits run together
    };
    // From roomy to a one-cell widget; the three smallest are narrower than tempo and lamps.
    const Case cases[] { { 560, 80, true, 4 }, { 200, 40, false, 4 }, { 90, 30, false, 4 }, { 60, 22, false, 4 }, { 40, 16, false, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        BarFixture f (c.width, c.height);
        LookContextParent window (f.bar);
        const auto& theme = window.context.theme();
        followPlayingFile (f); // locks the tempo and shows "FILE"
        const auto image = paintedFlat (f, window);
        const auto file = TestPaths::buildFolder().getChildFile ("test-output/widgets/metronome-bar-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        file.getParentDirectory().createDirectory();
        // juce::FileOutputStream appends to a file that exists, so an old picture has to go first.
        // The picture is enlarged four times for looking at; the checks use the unscaled image.
        file.deleteFile();
        if (juce::FileOutputStream out (file); out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image.rescaled (image.getWidth() * 4, image.getHeight() * 4, juce::Graphics::lowResamplingQuality), out);
        const auto cell = f.bar.cellBounds (Cell::tempo);
        ASSERT_TRUE (f.bar.getLocalBounds().contains (cell)) << "the tempo cell stays inside the bar";

        // The columns of the cell's inside where the tempo's digits (dim: locked) or the badge
        // (accent) left ink.
        const auto inked = [&] (juce::Colour ink)
        {
            // Indexed from the cell's left edge. The outermost pixel on each side is not searched,
            // so the first and last entries stay false.
            std::vector<bool> columns ((size_t) cell.getWidth(), false);
            for (int x = cell.getX() + 1; x < cell.getRight() - 1; ++x)
                for (int y = cell.getY() + 1; y < cell.getBottom() - 1; ++y)
                    if (nearColour (image.getPixelAt (x, y), ink, 40))
                        columns[(size_t) (x - cell.getX())] = true;
            return columns;
        };
        // Counts the unbroken stretches of inked columns by their starts: 0 1 1 0 1 gives 2.
        const auto runs = [] (const std::vector<bool>& columns)
        {
            int count = 0;
            for (size_t i = 0; i < columns.size(); ++i)
                count += columns[i] && (i == 0 || ! columns[i - 1]) ? 1 : 0;
            return count;
        };
        const auto digits = inked (juce::Colour (theme.textDim));
        // 120.00 has six characters; neighbours may touch, so four separate runs are enough, and
        // one at the smallest size.
        ASSERT_GE (runs (digits), c.digitRuns) << "the digits of 120.00 are drawn";
        // Columns 1 and width - 2 are the outermost ones searched; ink there would mean that a
        // digit runs into the cell's edge.
        EXPECT_FALSE (digits[1] || digits[(size_t) cell.getWidth() - 2]) << "and none is cut at the cell's edge";
        EXPECT_EQ (runs (inked (juce::Colour (theme.accent))), c.badge ? 4 : 0) << "all four letters of FILE, or none";
    }
}
