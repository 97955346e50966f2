/*
 * Exercises a piano roll without an audio device or real time: its settings, the live trail of
 * played notes, repaints, attachment to a keyboard, lane geometry and the falling view of a file.
 * Trail tests feed note states through setMusicState, move a hand clock and call audioTick to age
 * the bars; falling tests write a fake transport that the roll reads. Collected bars arrive
 * through a sink as near and far pixel distances from the edge where notes sound, and emit turns
 * such a pair into a drawn rectangle. Many expected numbers rest on a 360 x 300 roll with range
 * 36..96 and speed 3 s, which gives 10 px per white key and 100 px per second.
 */
#include "PianoRollTestSupport.h"

#include "look/LookTestSupport.h"
#include "support/Mutator.h"

#include <gtest/gtest.h>

using namespace RollTest;

//==============================================================================
// Settings

TEST (PianoRollWidget, ReadsItsSettingsClampedAndKeepsMissingOnes)
{
    struct Case
    {
        const char* attributes; // name=value pairs joined by ";"
        int low, high;
        double speed, corner;
    };
    // The range must hold at least two notes, so low stops at 126 and a high at or below low
    // becomes low + 1: 60 and 40 read as 60..61. Finite speeds are clamped to 0.25..10, while nan
    // and infinities leave the default in place. Text reads by its leading digits: "48x" gives 48
    // and "abc" gives 0, not the default 36.
    const Case cases[] {
        { "rollLow=60;rollHigh=40", 60, 61, 3.0, 0.35 },
        { "rollSpeed=0", 36, 96, 0.25, 0.35 },
        { "rollSpeed=12", 36, 96, 10.0, 0.35 },
        { "rollSpeed=0.1", 36, 96, 0.25, 0.35 },
        { "rollSpeed=nan;rollCorner=nan", 36, 96, 3.0, 0.35 },
        { "rollSpeed=inf;rollCorner=-inf", 36, 96, 3.0, 0.35 },
        { "rollCorner=2", 36, 96, 3.0, 1.0 },
        { "rollLow=99999999999999999999;rollHigh=-99999999999999999999", 126, 127, 3.0, 0.35 },
        { "rollLow=abc", 0, 96, 3.0, 0.35 },
        { "rollLow=48x", 48, 96, 3.0, 0.35 },
        { "rollHigh=200", 36, 127, 3.0, 0.35 },
        { "", 36, 96, 3.0, 0.35 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        Clock clock;
        auto roll = makeRoll (clock);
        juce::XmlElement element ("WIDGET");
        // Splits each pair at its first "=". The case with no pairs produces an element without
        // attributes, which shows that a missing setting leaves the roll's value alone.
        for (const auto& pair : juce::StringArray::fromTokens (c.attributes, ";", ""))
            if (pair.isNotEmpty())
                element.setAttribute (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
        roll->readSettings (element);
        EXPECT_EQ (roll->rollLow, c.low);
        EXPECT_EQ (roll->rollHigh, c.high);
        EXPECT_DOUBLE_EQ (roll->rollSpeed, c.speed);
        EXPECT_DOUBLE_EQ (roll->rollCorner, c.corner);
    }
}

TEST (PianoRollWidget, WritesEverySettingInOrderAndReadsItBack)
{
    Clock clock;
    auto roll = makeRoll (clock);
    // Range, speed and corner are moved off their defaults (36..96, 3.0 and 0.35), so a value that
    // reading skipped would show up in the second writing below.
    roll->rollAnchor = "abc";
    roll->rollLow = 48;
    roll->rollHigh = 72;
    roll->rollDir = PianoRollWidget::Direction::up;
    roll->rollMode = PianoRollWidget::Mode::falling;
    roll->rollFallDir = PianoRollWidget::Direction::up;
    roll->rollSpeed = 1.7;
    roll->rollFade = true;
    roll->rollColor = 4;
    roll->rollBlackDark = false;
    roll->rollBorder = false;
    roll->rollCorner = 0.15;
    roll->backdrop = { false, false };

    juce::XmlElement written ("WIDGET");
    roll->writeSettings (written);
    // The exact text pins attribute names, their order and their form: enums are written as
    // integers, booleans as 0 or 1. Changing any of these changes what saved settings look like.
    EXPECT_EQ (written.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<WIDGET rollAnchor=\"abc\" rollLow=\"48\" rollHigh=\"72\" rollDir=\"1\" rollMode=\"1\" rollFallDir=\"1\" "
               "rollSpeed=\"1.7\" rollFade=\"1\" rollColor=\"4\" rollBlackDark=\"0\" rollBorder=\"0\" rollCorner=\"0.15\" "
               "showBg=\"0\" showGuides=\"0\"/>");

    // Writing, reading into a fresh roll and writing again must give the same element. The false
    // argument makes the comparison heed attribute order as well.
    auto other = makeRoll (clock);
    other->readSettings (written);
    juce::XmlElement again ("WIDGET");
    other->writeSettings (again);
    EXPECT_TRUE (again.isEquivalentTo (&written, false));

    // The anchor is the uid of one particular keyboard, so it is taken out of settings meant as
    // defaults, while general ones such as the range stay.
    juce::XmlElement defaults (written);
    roll->stripFromDefaults (defaults);
    EXPECT_FALSE (defaults.hasAttribute ("rollAnchor"));
    EXPECT_TRUE (defaults.hasAttribute ("rollLow"));
}

TEST (PianoRollWidget, MutatedSettingsAlwaysReadAsValidValues)
{
    Clock clock;
    auto roll = makeRoll (clock);
    juce::XmlElement seed ("WIDGET");
    roll->writeSettings (seed);
    const auto text = seed.toString();
    // The fixed seed makes each run try the same mutations, so a failing round can be repeated.
    juce::Random random (51);

    for (int round = 0; round < 400; ++round)
    {
        auto parsed = juce::parseXML (mutated (text, random));
        // A mutation may break the XML itself; such text never reaches readSettings and the round
        // is skipped.
        if (parsed == nullptr)
            continue;
        auto fresh = makeRoll (clock);
        fresh->readSettings (*parsed);
        ASSERT_TRUE (fresh->rollLow >= 0 && fresh->rollLow <= 126);
        // High must stay strictly above low, which is also why low may not exceed 126.
        ASSERT_TRUE (fresh->rollHigh > fresh->rollLow && fresh->rollHigh <= 127);
        ASSERT_TRUE (fresh->rollSpeed >= 0.25 && fresh->rollSpeed <= 10.0);
        ASSERT_TRUE (fresh->rollCorner >= 0.0 && fresh->rollCorner <= 1.0);
        ASSERT_TRUE (fresh->rollColor >= -1 && fresh->rollColor <= 7);
        // Valid ranges alone are not enough: the roll must also paint with the values it read,
        // here at a small size.
        fresh->setSize (200, 80);
        paintedImage (*fresh);
    }
}

//==============================================================================
// The live trail, on the hand clock

TEST (PianoRollWidget, ReleasedBarsLeaveAfterTheWindowAndHeldBarsNeverAge)
{
    struct Case
    {
        double speed;
        double window; // max (speed, 0.25)
    };
    // The speed is set on the field directly, past the clamping in readSettings, so 0.1 shows that
    // the trail applies the 0.25 s minimum itself.
    for (const auto& c : { Case { 3.0, 3.0 }, Case { 0.1, 0.25 }, Case { 10.0, 10.0 } })
    {
        SCOPED_TRACE (c.speed);
        Clock clock;
        auto roll = makeRoll (clock);
        roll->rollSpeed = c.speed;
        roll->setMusicState (notes ({ 60, 64 }));
        clock.seconds += 1.0;
        roll->setMusicState (notes ({ 64 })); // 60 released at 101
        // A release does not remove a bar. It clears held and records the end time, and the bar
        // then travels on until audioTick drops it.
        ASSERT_EQ (roll->trail().size(), 2u);
        EXPECT_FALSE (roll->trail()[0].held);
        EXPECT_DOUBLE_EQ (roll->trail()[0].end, 101.0);

        // Age counts from the release, and only an age greater than the window removes a bar. At
        // speed 3 the bar released at 101 is still there at 104 and gone at 104.001.
        clock.seconds = 101.0 + c.window; // exactly the window: stays
        roll->audioTick();
        EXPECT_EQ (roll->trail().size(), 2u);
        clock.seconds = 101.0 + c.window + 0.001;
        roll->audioTick();
        ASSERT_EQ (roll->trail().size(), 1u);
        EXPECT_EQ (roll->trail()[0].note, 64);

        clock.seconds += 1000.0; // the held note never ages
        roll->audioTick();
        ASSERT_EQ (roll->trail().size(), 1u);
        EXPECT_TRUE (roll->trail()[0].held);
    }
}

TEST (PianoRollWidget, AStampChangeClearsTheTrailAndARestrikeWithinAFrameKeepsItsBar)
{
    Clock clock;
    auto roll = makeRoll (clock);
    roll->setMusicState (notes ({ 60 }));
    clock.seconds += 0.5;
    // Released and struck again between two frames: the state still shows it sounding.
    roll->setMusicState (notes ({ 60, 67 }));
    // Only 67 is new, so it alone adds a bar. Note 60 is in both states and keeps its bar with the
    // original start of 100, not 100.5.
    ASSERT_EQ (roll->trail().size(), 2u);
    EXPECT_DOUBLE_EQ (roll->trail()[0].start, 100.0);
    EXPECT_TRUE (roll->trail()[0].held);

    // With the same stamp an empty state merely releases both bars. They stay, since no time has
    // passed since the release.
    roll->setMusicState (notes ({}));
    EXPECT_EQ (roll->trail().size(), 2u);
    // The changed stamp drops the two old bars before 62 is added. Without that clearing the trail
    // would hold three.
    roll->setMusicState (notes ({ 62 }, 1)); // the file ended or looped
    ASSERT_EQ (roll->trail().size(), 1u);
    EXPECT_EQ (roll->trail()[0].note, 62);
}

TEST (PianoRollWidget, KeepsTheNewest512Bars)
{
    Clock clock;
    auto roll = makeRoll (clock);
    // Each round strikes and releases one note and so adds one bar. All 600 rounds take 0.6 s,
    // well inside the 3 s window, so bars can go only through the limit of 512 and not through
    // age.
    for (int i = 0; i < 600; ++i)
    {
        roll->setMusicState (notes ({ 40 + i % 50 }));
        roll->setMusicState (notes ({}));
        clock.seconds += 0.001;
        ASSERT_EQ (roll->trail().size(), std::min<size_t> ((size_t) i + 1, 512u)) << i;
    }
    ASSERT_EQ (roll->trail().size(), 512u);
    // The newest bar is from round 599, note 89. With 88 bars dropped from the front, the oldest
    // left is from round 88, note 78.
    EXPECT_EQ (roll->trail().back().note, 40 + 599 % 50);
    EXPECT_EQ (roll->trail().front().note, 40 + (600 - 512) % 50);
}

TEST (PianoRollWidget, FallingModeKeepsNoTrailAndTakesNoMidi)
{
    Clock clock;
    auto roll = makeRoll (clock);
    roll->setMusicState (notes ({ 60 }));
    EXPECT_TRUE (roll->usesMidi());
    // Switching to falling must empty the trail at once, or the bar for 60 would outlive the mode
    // it belongs to.
    roll->setMode (PianoRollWidget::Mode::falling);
    EXPECT_TRUE (roll->trail().empty());
    // Created after the mode change, so that a repaint caused by the switch itself is not counted.
    HarmonyTest::RepaintCounter repaints (*roll);
    roll->setMusicState (notes ({ 60 }));
    EXPECT_TRUE (roll->trail().empty());
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_FALSE (roll->usesMidi());
}

//==============================================================================
// Repaints

TEST (PianoRollWidget, AnIdleRollRepaintsNothingAndTheLastBarLeavingRepaintsOnce)
{
    Clock clock;
    auto roll = makeRoll (clock);
    HarmonyTest::RepaintCounter repaints (*roll);
    for (int i = 0; i < 5; ++i)
        roll->audioTick();
    EXPECT_EQ (repaints.count(), 0);

    roll->setMusicState (notes ({ 60 }));
    roll->setMusicState (notes ({}));
    // How many repaints the two state changes cause is left open; the ticks are measured against
    // this baseline.
    const int afterStates = repaints.count();
    clock.seconds += 1.0;
    roll->audioTick(); // still moving
    EXPECT_EQ (repaints.count(), afterStates + 1);
    // Six seconds after the release the bar is past the 3 s window. The tick that removes it must
    // still ask for one repaint, or its last drawn position would stay on screen; after that the
    // roll is idle again.
    clock.seconds += 5.0;
    roll->audioTick(); // the last bar left: one more frame
    EXPECT_EQ (repaints.count(), afterStates + 2);
    roll->audioTick();
    roll->audioTick();
    EXPECT_EQ (repaints.count(), afterStates + 2);
}

TEST (PianoRollWidget, AStoppedFileRepaintsOnlyWhenPositionPlayStateOrCountMoves)
{
    Clock clock;
    FakeFile file;
    file.setSpans ({ { 0.5f, 1.0f, 60, 0, 0, 100 } }, 1.25);
    auto roll = makeRoll (clock, &file.transport);
    roll->setMode (PianoRollWidget::Mode::falling);
    paintedImage (*roll); // the paint reads the position and count
    HarmonyTest::RepaintCounter repaints (*roll);

    roll->audioTick();
    roll->audioTick();
    EXPECT_EQ (repaints.count(), 0);

    // Counts the repaints of a single tick. The count is taken after the change so that only the
    // tick's own requests are included, and the paint at the end makes the new position and count
    // the reference for the next call.
    const auto oneTick = [&] (auto&& change)
    {
        change();
        const int before = repaints.count();
        roll->audioTick();
        const int made = repaints.count() - before;
        paintedImage (*roll);
        return made;
    };
    EXPECT_EQ (oneTick ([&]
                        { file.shown.displayPosition = 0.3; }),
               1);
    EXPECT_EQ (oneTick ([] {}), 0);
    EXPECT_EQ (oneTick ([&]
                        { ++file.shown.changeCount; }),
               1);
    EXPECT_EQ (oneTick ([] {}), 0);
    EXPECT_EQ (oneTick ([&]
                        { file.transport.playing = true; }),
               1);
    // Stopping leaves the position and change count as the last paint read them, so there is
    // nothing new to draw.
    EXPECT_EQ (oneTick ([&]
                        { file.transport.playing = false; }),
               0);
}

TEST (PianoRollWidget, ResizingTheAttachedKeyboardRepaintsOnce)
{
    Clock clock;
    TwoWidgetHost canvas (clock);
    auto& roll = *canvas.roll;
    roll.rollAnchor = "kb-1";
    // The first tick records the keyboard's geometry. It comes before the counter so that later
    // ticks are compared with a known layout.
    roll.audioTick(); // takes the geometry
    HarmonyTest::RepaintCounter repaints (roll);
    roll.audioTick();
    EXPECT_EQ (repaints.count(), 0);

    // The roll's own bounds do not change here, so the tick has to notice the keyboard's new key
    // positions by itself. One repaint follows, and the next tick finds the geometry already
    // recorded.
    canvas.keyboard.setBounds (20, 300, 600, 100);
    roll.audioTick();
    EXPECT_EQ (repaints.count(), 1);
    roll.audioTick();
    EXPECT_EQ (repaints.count(), 1);
}

//==============================================================================
// Attachment

TEST (PianoRollWidget, AttachedLanesLieOnTheKeyboardsKeysAndADeletedKeyboardLeavesTheOwnRange)
{
    Clock clock;
    TwoWidgetHost canvas (clock);
    auto& roll = *canvas.roll;
    roll.rollAnchor = "kb-1";
    canvas.keyboard.setRange (48, 72);

    auto f = roll.frame();
    ASSERT_EQ (f.map.keyboard, &canvas.keyboard);
    // While attached, the keyboard's range replaces the roll's own 36..96.
    EXPECT_EQ (f.low, 48);
    EXPECT_EQ (f.high, 72);
    for (const int note : { 48, 49, 60, 66, 72 })
    {
        SCOPED_TRACE (note);
        const auto key = canvas.keyboard.keyRect (note);
        const auto lane = roll.keySpan (note, f.map);
        // The roll stands at the keyboard's x, so the key's edges move by nothing.
        EXPECT_NEAR (lane.getStart(), key.getX(), 0.001);
        EXPECT_NEAR (lane.getEnd(), key.getRight(), 0.001);
    }
    // Note 47 lies inside the roll's own range but below the keyboard's lowest key, so while
    // attached it gets no lane.
    EXPECT_TRUE (roll.keySpan (47, f.map).isEmpty());

    // From here the host answers the uid lookup with null, though the roll still has rollAnchor
    // set. The frame is taken again because the earlier one still points at the keyboard.
    canvas.present = false;
    f = roll.frame();
    EXPECT_EQ (f.map.keyboard, nullptr);
    EXPECT_EQ (f.low, 36);
    EXPECT_EQ (f.high, 96);
    EXPECT_EQ (roll.keyboardGeometryPrint(), 0u);
}

TEST (PianoRollWidget, AKeyboardInAnotherWindowIsNotAttached)
{
    Clock clock;
    TwoWidgetHost canvas (clock);
    canvas.roll->rollAnchor = "kb-1";
    ASSERT_NE (canvas.roll->attachedKeyboard(), nullptr);

    juce::Component elsewhere;
    // Adding the keyboard to another parent takes it out of the canvas, yet the host still finds
    // it by uid. A successful lookup is therefore not enough; the roll also has to check where the
    // keyboard sits.
    elsewhere.addAndMakeVisible (canvas.keyboard);
    EXPECT_EQ (canvas.roll->attachedKeyboard(), nullptr);
    canvas.addAndMakeVisible (canvas.keyboard);
    EXPECT_NE (canvas.roll->attachedKeyboard(), nullptr);
    // A keyboard of zero width has no keys to line lanes up with, so it counts as not attached
    // even under the right parent.
    canvas.keyboard.setSize (0, 100);
    EXPECT_EQ (canvas.roll->attachedKeyboard(), nullptr);
}

//==============================================================================
// Geometry through keySpan and emit

TEST (PianoRollWidget, OwnLanesFollowThePianoLayout)
{
    Clock clock;
    auto roll = makeRoll (clock, nullptr, 360, 300);
    // A map without a keyboard makes keySpan lay the lanes out from the roll's own range and
    // width.
    const PianoRollWidget::KeyMap own;
    struct Case
    {
        int note;
        float x0, x1;
    };
    // 36..96 holds 36 white keys: 10 px each; a black key is 7 px from 0.7 into its octave.
    for (const auto& c : { Case { 36, 0, 10 }, Case { 37, 7, 14 }, Case { 38, 10, 20 }, Case { 42, 37, 44 }, Case { 96, 350, 360 } })
    {
        SCOPED_TRACE (c.note);
        const auto lane = roll->keySpan (c.note, own);
        EXPECT_FLOAT_EQ (lane.getStart(), c.x0);
        EXPECT_FLOAT_EQ (lane.getEnd(), c.x1);
    }
    EXPECT_TRUE (roll->keySpan (35, own).isEmpty());
    EXPECT_TRUE (roll->keySpan (97, own).isEmpty());
    EXPECT_FLOAT_EQ (roll->frame().laneWidth, 10.0f);
}

TEST (PianoRollWidget, OwnLanesOfARangeThatDoesNotStartOnACFillTheWidthFromItsLowestKey)
{
    struct Lane
    {
        int note;
        float x0, x1;
    };
    struct Case
    {
        // The width is chosen so that a white key comes out at 10 px. For 22..37 that is 3 px of
        // the low black key, nine white keys of 10 px and 4 px of the high one: 97 px, with the
        // first white key starting at 3.
        int low, high, width;
        std::vector<Lane> lanes;
    };
    // Each range is 10 px per white key; a black key is 7 px, 0.7 of a white key into its place.
    const Case cases[] {
        // A0..C8, the grand piano's 52 white keys: A0 at the left edge, C8 at the right.
        { 21, 108, 520, { { 21, 0, 10 }, { 22, 7, 14 }, { 23, 10, 20 }, { 24, 20, 30 }, { 60, 230, 240 }, { 108, 510, 520 } } },
        // F2..E4: 14 white keys.
        { 41, 64, 140, { { 41, 0, 10 }, { 42, 7, 14 }, { 47, 30, 40 }, { 48, 40, 50 }, { 64, 130, 140 } } },
        // A#0..C#2: a black key at each end, reaching 0.3 and 0.4 of a white key past the nine
        // white keys between.
        { 22, 37, 97, { { 22, 0, 7 }, { 23, 3, 13 }, { 24, 13, 23 }, { 36, 83, 93 }, { 37, 90, 97 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + ".." + juce::String (c.high));
        Clock clock;
        auto roll = makeRoll (clock, nullptr, c.width, 300);
        roll->setRange (c.low, c.high);
        const PianoRollWidget::KeyMap own;
        for (const auto& lane : c.lanes)
        {
            SCOPED_TRACE (lane.note);
            const auto span = roll->keySpan (lane.note, own);
            EXPECT_FLOAT_EQ (span.getStart(), lane.x0);
            EXPECT_FLOAT_EQ (span.getEnd(), lane.x1);
        }

        // Every lane lies inside the roll; the white keys tile it, each starting where the
        // previous one ends, and each black key lies over the seam of its two neighbours.
        float whiteEnd = -1.0f, lowest = 1.0e9f, highest = -1.0e9f;
        for (int note = c.low; note <= c.high; ++note)
        {
            SCOPED_TRACE (note);
            const auto span = roll->keySpan (note, own);
            ASSERT_FALSE (span.isEmpty());
            lowest = std::min (lowest, span.getStart());
            highest = std::max (highest, span.getEnd());
            const int pc = note % 12;
            const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
            if (black)
            {
                // At the ends of the range a black key has a neighbour on one side only; the other
                // note has an empty lane and cannot be compared.
                if (note > c.low)
                    EXPECT_LT (span.getStart(), roll->keySpan (note - 1, own).getEnd());
                if (note < c.high)
                    EXPECT_GT (span.getEnd(), roll->keySpan (note + 1, own).getStart());
                continue;
            }
            // The negative start value marks that no white key has been seen yet, so the first one
            // is not checked against a predecessor.
            if (whiteEnd >= 0.0f)
                EXPECT_FLOAT_EQ (span.getStart(), whiteEnd);
            whiteEnd = span.getEnd();
        }
        // The extremes are taken over black and white keys alike, since in the range 22..37 the
        // black keys are the ones that touch both edges.
        EXPECT_FLOAT_EQ (lowest, 0.0f);
        EXPECT_FLOAT_EQ (highest, (float) c.width);
        EXPECT_FLOAT_EQ (roll->frame().laneWidth, 10.0f) << "a white key's width, whatever key the range starts on";
        EXPECT_TRUE (roll->keySpan (c.low - 1, own).isEmpty());
        EXPECT_TRUE (roll->keySpan (c.high + 1, own).isEmpty());
    }
}

TEST (PianoRollWidget, TrailBarsMoveAtTheWindowsRateAwayFromTheEdge)
{
    Clock clock;
    auto roll = makeRoll (clock, nullptr, 360, 300);
    roll->setMusicState (notes ({ 60, 64 }));
    clock.seconds += 0.5;
    roll->setMusicState (notes ({ 64 }));
    clock.seconds += 1.0;

    const auto f = roll->frame();
    // The height of 300 px divided by the 3 s window.
    EXPECT_FLOAT_EQ (f.pixelsPerSecond, 100.0f);
    std::vector<Emitted> bars;
    roll->collectTrail (into (bars), f, clock.seconds);
    ASSERT_EQ (bars.size(), 2u);
    // Time is now 101.5 and note 60 sounded from 100 to 100.5. Its end is 1 s old and its start
    // 1.5 s old, hence 100 and 150 px. Note 64 is still held, so its near end stays on the edge
    // and is drawn square there.
    EXPECT_FLOAT_EQ (bars[0].nearPx, 100.0f); // released 1 s ago
    EXPECT_FLOAT_EQ (bars[0].farPx, 150.0f);
    EXPECT_FALSE (bars[0].edgeSquare);
    EXPECT_FLOAT_EQ (bars[1].nearPx, 0.0f);
    EXPECT_TRUE (bars[1].edgeSquare);

    clock.seconds += 100.0; // a held note stops 4 px beyond the far edge
    // The sink appends, so old bars must go first. The last bar is the held 64: after 101.5 s it
    // would reach 10150 px, but its far end is cut at 304, just out of sight.
    bars.clear();
    roll->collectTrail (into (bars), roll->frame(), clock.seconds);
    EXPECT_FLOAT_EQ (bars.back().farPx, 304.0f);

    // "Down": the edge at the top, the bar between near and far below it; "Up" mirrors it.
    auto drawn = roll->emit (60, 100.0f, 150.0f, false, f);
    ASSERT_TRUE (drawn.has_value());
    EXPECT_FLOAT_EQ (drawn->y, 100.0f);
    EXPECT_FLOAT_EQ (drawn->h, 50.0f);
    // Mirrored in the height of 300, the far end at 150 px becomes the top: y = 300 - 150.
    roll->rollDir = PianoRollWidget::Direction::up;
    drawn = roll->emit (60, 100.0f, 150.0f, false, roll->frame());
    EXPECT_FLOAT_EQ (drawn->y, 150.0f);
}

TEST (PianoRollWidget, EmitRoundsCornersFadesAndDropsWhatLiesOutside)
{
    Clock clock;
    auto roll = makeRoll (clock, nullptr, 360, 300);
    roll->rollColor = 4; // a colour map: opaque, independent of the theme
    auto f = roll->frame();

    auto d = roll->emit (60, 0.0f, 100.0f, true, f);
    ASSERT_TRUE (d.has_value());
    EXPECT_FLOAT_EQ (d->radius, 1.75f); // 0.35 of half a 10 px lane
    // A bar only 2 px long limits the radius to half its length, below the 1.75 its lane would
    // allow.
    EXPECT_FLOAT_EQ (roll->emit (60, 0.0f, 2.0f, true, f)->radius, 1.0f);
    EXPECT_EQ (juce::Colour (d->colour).getAlpha(), 255);
    EXPECT_EQ (d->glowLevel, 15);

    roll->rollFade = true;
    // The frame was taken before rollFade changed, so emit must read the fade from the roll. The
    // near end at 150 of 300 px leaves half the strength: 127.5 rounds to alpha 128, and 7.5 of 15
    // to glow level 8.
    d = roll->emit (60, 150.0f, 200.0f, false, f);
    EXPECT_EQ (juce::Colour (d->colour).getAlpha(), 128);
    EXPECT_EQ (d->glowLevel, 8);

    EXPECT_FALSE (roll->emit (60, 50.0f, 50.0f, false, f).has_value());   // near = far
    EXPECT_FALSE (roll->emit (60, 301.0f, 304.0f, false, f).has_value()); // beyond the height
    EXPECT_FALSE (roll->emit (20, 0.0f, 10.0f, false, f).has_value());    // outside the range
    // A bar starting exactly at the height is still emitted; only one starting beyond it is
    // dropped.
    EXPECT_TRUE (roll->emit (60, 300.0f, 304.0f, false, f).has_value());

    roll->rollFade = false;
    // Note 61 is a black key and rollBlackDark is still on, so this is the darkened colour. The
    // second reading, with the setting off, is the full colour it is 72 percent of.
    const auto white = juce::Colour (roll->emit (61, 0.0f, 10.0f, false, f)->colour);
    roll->rollBlackDark = false;
    const auto plain = juce::Colour (roll->emit (61, 0.0f, 10.0f, false, f)->colour);
    EXPECT_EQ (white.getRed(), juce::roundToInt (plain.getRed() * 0.72f));
    EXPECT_EQ (white.getBlue(), juce::roundToInt (plain.getBlue() * 0.72f));
}

//==============================================================================
// The falling scan

TEST (PianoRollWidget, FallingNotesApproachAtTheRateAndTheLoopShowsTheStartBeyondTheEnd)
{
    Clock clock;
    FakeFile file;
    file.setSpans ({ { 0.5f, 1.0f, 48, 0, 0, 100 }, { 1.5f, 2.0f, 50, 0, 0, 100 }, { 9.5f, 9.8f, 52, 0, 0, 100 } }, 10.0);
    auto roll = makeRoll (clock, &file.transport, 360, 300);
    roll->setMode (PianoRollWidget::Mode::falling);
    const auto f = roll->frame();

    std::vector<Emitted> bars;
    roll->scanSpans (*file.shown.noteSpans, 0.0, 0.0, 3.0, 0.0, 1.0, f, into (bars));
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_FLOAT_EQ (bars[1].nearPx, 150.0f); // 1.5 s ahead at rate 1
    bars.clear();
    // At rate 2 the 3 s window covers 6 s of the file, so the scan's end doubles too. The note at
    // 1.5 s sounds in 0.75 s of real time and lies at 75 px.
    roll->scanSpans (*file.shown.noteSpans, 0.0, 0.0, 6.0, 0.0, 2.0, f, into (bars));
    EXPECT_FLOAT_EQ (bars[1].nearPx, 75.0f); // at rate 2 it sounds 0.75 s later

    // A looping 10 s file at 9 s with a 3 s window: 9..10 s, then 0..2 s beyond the end.
    file.transport.loop = true;
    file.shown.displayPosition = 9.0;
    bars.clear();
    // Note 52 at 9.5 s comes first. The pass beyond the end adds the file's 10 s to each start, so
    // 48 at 0.5 s counts as 10.5 s, 1.5 s ahead of the position and thus at 150 px.
    roll->collectFalling (into (bars), f);
    ASSERT_EQ (bars.size(), 3u);
    EXPECT_EQ (bars[0].note, 52);
    EXPECT_EQ (bars[1].note, 48);
    EXPECT_FLOAT_EQ (bars[1].nearPx, 150.0f);
    EXPECT_EQ (bars[2].note, 50);

    file.transport.loop = false;
    bars.clear();
    roll->collectFalling (into (bars), f);
    EXPECT_EQ (bars.size(), 1u);
}

TEST (PianoRollWidget, MuteSoloAndDrumsSkipExactlyWhatPlaybackSkips)
{
    // Tracks 0, 1, 2 and 40 (which shares bit 31), and a drum note on channel index 9.
    const std::vector<MidiFileSchedule::NoteSpan> spans { { 0.1f, 0.5f, 60, 0, 0, 100 }, { 0.1f, 0.5f, 61, 0, 1, 100 }, { 0.1f, 0.5f, 62, 0, 2, 100 }, { 0.1f, 0.5f, 63, 0, 40, 100 }, { 0.1f, 0.5f, 64, 9, 0, 100 } };
    struct Case
    {
        std::uint32_t mute, solo;
        bool drumsMuted;
        std::vector<int> shown;
    };
    // Mute and solo are bit masks by track: 0b10 mutes track 1 and hides 61, 0b100 solos track 2
    // and leaves 62. The drum note 64 belongs to track 0, so a solo elsewhere hides it even when
    // drums are not muted.
    const Case cases[] {
        { 0, 0, false, { 60, 61, 62, 63, 64 } },
        { 0, 0, true, { 60, 61, 62, 63 } },
        { 0b10, 0, true, { 60, 62, 63 } },
        { 1u << 31, 0, false, { 60, 61, 62, 64 } },
        { 0b10, 0b100, false, { 62 } }, // a solo overrides the mutes
        { 0, 1u << 31, false, { 63 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mute << " " << c.solo << " " << c.drumsMuted);
        Clock clock;
        FakeFile file;
        file.setSpans (spans, 0.75);
        file.transport.trackMute = c.mute;
        file.transport.trackSolo = c.solo;
        file.transport.muteCh10 = c.drumsMuted;
        auto roll = makeRoll (clock, &file.transport);
        roll->setMode (PianoRollWidget::Mode::falling);
        std::vector<Emitted> bars;
        roll->collectFalling (into (bars), roll->frame());
        // Only the note numbers are compared, in the order the scan emits them, which follows the
        // order of the spans.
        std::vector<int> shown;
        for (const auto& b : bars)
            shown.push_back (b.note);
        EXPECT_EQ (shown, c.shown);
    }
}

TEST (PianoRollWidget, TheScanLooksOnlyAtTheNotesInView)
{
    Clock clock;
    FakeFile file;
    std::vector<MidiFileSchedule::NoteSpan> spans;
    for (int i = 0; i < 100000; ++i)
        spans.push_back ({ (float) i * 0.1f, (float) i * 0.1f + 0.05f, (std::uint8_t) (40 + i % 40), 0, 0, 100 });
    file.setSpans (spans, 10000.25);
    file.shown.displayPosition = 5000.0;
    auto roll = makeRoll (clock, &file.transport);
    roll->setMode (PianoRollWidget::Mode::falling);
    std::vector<Emitted> bars;
    // The view runs from 5000 to 5003 s. Note 49999 ended at 4999.95, note 50000 starts right at
    // the edge, and note 50030 starts on the window's end and is left out, which makes 30.
    roll->collectFalling (into (bars), roll->frame());
    EXPECT_EQ (bars.size(), 30u); // 3 s of notes every 0.1 s
    EXPECT_FLOAT_EQ (bars.front().nearPx, 0.0f);
}

TEST (PianoRollWidget, WithoutAFileFallingModeSaysHowToGetOne)
{
    Clock clock;
    FakeFile file;
    auto roll = makeRoll (clock, &file.transport, 300, 120);
    roll->setMode (PianoRollWidget::Mode::falling);
    const auto withMessage = paintedImage (*roll);
    // An empty list still marks the file as loaded, so the message must go and a plain empty roll
    // remain, the same picture as a live trail without bars.
    file.setSpans ({}, 0.0);
    const auto loadedEmpty = paintedImage (*roll);
    roll->setMode (PianoRollWidget::Mode::liveTrail);
    roll->rollDir = PianoRollWidget::Direction::up; // the same edge as notes falling down
    const auto trail = paintedImage (*roll);
    EXPECT_FALSE (LookTestSupport::sameImage (withMessage, loadedEmpty));
    EXPECT_TRUE (LookTestSupport::sameImage (loadedEmpty, trail));
}

TEST (PianoRollWidget, TheGlowStacksLayersThatReachFortyPercent)
{
    struct Case
    {
        float laneWidth, amount;
        int layers;
    };
    // A 10 px lane at glow 1: R = 3.5, three layers of 1 - 0.6^(1/3), about 0.157.
    for (const auto& c : { Case { 10.0f, 1.0f, 3 }, Case { 5.0f, 1.0f, 3 }, Case { 10.0f, 2.0f, 5 }, Case { 40.0f, 2.0f, 10 }, Case { 1.0f, 1.0f, 0 }, Case { 10.0f, 0.0f, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.laneWidth << " " << c.amount);
        // The number of layers grows with the radius up to the 10 seen here, and a lane of 1 px or
        // an amount of 0 yields none.
        const auto glow = PianoRollWidget::glowLayers (PianoRollWidget::glowRadius (c.laneWidth, c.amount));
        EXPECT_EQ (glow.count, c.layers);
        // Each layer lets 1 - opacity through, so n of them cover 1 - (1 - opacity)^n. With three
        // layers of 0.157 that is 1 - 0.843^3, about 0.4. Without layers the formula gives 0, so
        // those cases are skipped.
        if (c.layers > 0)
            EXPECT_NEAR (1.0 - std::pow (1.0 - glow.opacity, glow.count), 0.4, 1e-5);
    }
    EXPECT_FLOAT_EQ (PianoRollWidget::glowRadius (10.0f, 1.0f), 3.5f);
    EXPECT_NEAR (PianoRollWidget::glowLayers (3.5f).opacity, 0.157, 0.001);
}
