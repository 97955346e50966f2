/*
 * Exercises an on-screen piano keyboard: which colour a held key gets, which keys count as lit or
 * sustained, and which rectangles are repainted. Tests put notes in through a MIDI state, an
 * override or the mouse, set public fields, then read the lit set or the rectangles gathered in
 * `repaints`. Repaints are judged against what the last sync saw, so many tests sync once for a
 * baseline, clear `repaints`, change something and sync again. Expected positions come from a
 * fixed key width and height, and expected colours from one blue-to-red accent.
 */
#include "KeyboardTestSupport.h"

#include "canvas/TrackPaint.h"
#include "engine/midi/MidiTrack.h"
#include "look/ColorMaps.h"
#include "look/LookTestSupport.h"
#include "look/WidgetPaint.h"
#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"

#include <gtest/gtest.h>

namespace
{
// The literal 30 in kA0, whiteX and many expected rectangles repeats this width, so all of them
// have to change together.
constexpr float kKeyWidth = 30.0f;
// Black keys take 0.7 of this in the starting style, which is where the 126 in the hover test
// comes from.
constexpr int kHeight = 180;
// A0's left edge in the base layout at kKeyWidth: one octave of seven white keys plus five.
constexpr int kA0 = 7 * 30 + 5 * 30;

/** Left edge of a white key in the 88-key layout at kKeyWidth. */
int whiteX (int note)
{
    // -1 marks the black keys, so whiteX is only meaningful for white notes. For C4, 60 / 12 = 5
    // octaves gives 1050, plus 0, minus 360, so 690; for A0 the result is 0.
    static constexpr int kWhiteIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    return (note / 12) * 7 * 30 + kWhiteIndex[note % 12] * 30 - kA0;
}

// Stops are written as position:AARRGGBB, so this ramp is opaque blue at 0 and opaque red at 1.
// SetUp installs the same paint in the theme, which lets tests compute expected accent colours
// from it.
AccentPaint blueToRed()
{
    return AccentPaint::fromString ("0.0000:FF0000FF,1.0000:FFFF0000", {});
}

// Expected colour for the fifths mode, fully opaque unlike the accent colours. Callers subtract 1
// themselves when a hue passes 1.
juce::Colour hue (float h)
{
    return juce::Colour::fromHSV (h, 0.95f, 1.0f, 1.0f);
}

// Accent and track colours are expected with alpha 0xBB in place of their own. The cast selects
// the 8-bit overload of withAlpha rather than the one taking a fraction from 0 to 1.
juce::Colour withKeyDownAlpha (juce::uint32 argb)
{
    return juce::Colour (argb).withAlpha ((juce::uint8) 0xBB);
}

// GoogleTest builds a new fixture for each test, so nothing leaks between tests. Inside one test
// the same keyboard serves every loop case, so a case must set each field that an earlier case may
// have changed.
class HarmoKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The theme is pinned so that colours expected from blueToRed() hold. The keyboard is
        // added without being shown; tests that need mouse hits call putOnDesktop. The layout
        // covers 52 white keys, 1560 pixels wide.
        host.context.setTheme (Theme::make (Theme::Mode::dark, blueToRed()));
        host.addChildComponent (keyboard);
        keyboard.layOut (kKeyWidth, kHeight);
    }

    const KeyboardStyle& styleNamed (const juce::String& name)
    {
        // The result refers into the shared style list, not to a copy. An unknown name records a
        // failure and falls back to the first style, so the test carries on and reports it without
        // a dangling reference.
        for (const auto& s : KeyboardStyles::all())
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no style " << name;
        return KeyboardStyles::all().front();
    }

    /** The base finds keys under the mouse only in a component showing in a window. */
    void putOnDesktop()
    {
        // The host takes the keyboard's size, so layOut must already have run, as it does in
        // SetUp. Any point beyond that size then lies outside both components.
        host.setBounds (0, 0, keyboard.getWidth(), keyboard.getHeight());
        host.addAndMakeVisible (keyboard);
        host.addToDesktop (0);
        host.setVisible (true);
    }

    // Keeps the order buildLitSet returns, and the comparisons expect ascending notes, so these
    // tests also pin that order.
    std::vector<int> litNotes() const
    {
        std::vector<int> notes;
        for (const auto& entry : keyboard.buildLitSet())
            notes.push_back (entry.first);
        return notes;
    }

    // Declared ahead of the keyboard because the keyboard is constructed from it. Members are
    // destroyed in reverse order, so the keyboard goes before both the host and the state it uses.
    juce::MidiKeyboardState state;
    LookContextParent host; // stands in for the widget, whose context the keyboard reads
    RecordingKeyboard keyboard { state };
};

//==============================================================================
TEST_F (HarmoKeyboardTest, HeldColourFollowsTheKeyColourMode)
{
    // The accent position runs over the 88-key range: note 21 gives 0, note 108 gives 87 / 87 = 1,
    // and note 50 gives 29 / 87, a third.
    const auto paint = blueToRed();
    const auto atRange = [&] (int note)
    { return withKeyDownAlpha (paint.at ((float) (note - 21) / 87.0f)); };

    // Mode -1 picks by style, 0 colours by fifths, 1 along the accent, and from 2 upwards a colour
    // map whose index is the mode minus 2, so mode 7 samples map 5.
    struct Case
    {
        const char* what;
        int mode;
        const char* style;
        int keyIndex;
        int note;
        juce::Colour expected;
    };
    // Fifths rows count steps of a fifth from the tonic, each 1/12 of the hue circle: in G, C is 5
    // semitones up, which is 11 fifths, so 0.6667 + 11/12 wraps to about 0.583. Map rows count
    // fifths from C whatever the key and spread them over 0.45 to 1: G is 1 step, 0.45 + 0.55 / 11
    // = 0.5, and F is 11 steps, 1.0.
    const Case cases[] {
        { "fifths: the tonic of G major is blue", 0, "Console Light", 7, 67, hue (0.6667f) },
        { "fifths: D, a fifth above G", 0, "Console Light", 7, 62, hue (0.6667f + 1.0f / 12.0f) },
        { "fifths: C, a fifth below G, wraps", 0, "Console Light", 7, 60, hue (0.6667f + 11.0f / 12.0f - 1.0f) },
        { "fifths: the key of C puts C at blue", 0, "Console Light", 0, 48, hue (0.6667f) },
        { "fifths: a minor key index counts modulo 12", 0, "Console Light", 19, 43, hue (0.6667f) },
        { "auto in neon colours by fifths", -1, "Neon", 0, 64, hue (0.6667f + 4.0f / 12.0f - 1.0f) },
        { "auto elsewhere colours along the accent", -1, "Console Light", 0, 21, atRange (21) },
        { "accent at the top of the range", 1, "Console Light", 0, 108, atRange (108) },
        { "accent a third of the way", 1, "Neon", 5, 50, atRange (50) },
        { "colour map: C at 0.45 of the accent ramp", 2, "Console Light", 0, 60, juce::Colour (ColorMaps::sample (0, 0.45f, host.context.theme())) },
        { "colour map: F at the top of the ramp, whatever the key", 2, "Console Light", 9, 65, juce::Colour (ColorMaps::sample (0, 1.0f, host.context.theme())) },
        { "colour map: G one step up", 2, "Neon", 0, 67, juce::Colour (ColorMaps::sample (0, 0.5f, host.context.theme())) },
        { "Magma", 3, "Console Light", 0, 66, juce::Colour (ColorMaps::sample (1, 0.45f + 0.55f * 6.0f / 11.0f, host.context.theme())) },
        { "Neon map", 7, "Console Light", 0, 61, juce::Colour (ColorMaps::sample (5, 0.45f + 0.55f * 7.0f / 11.0f, host.context.theme())) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keyboard.setStyle (styleNamed (c.style));
        keyboard.keyColourMode = c.mode;
        keyboard.keyIndex = c.keyIndex;
        EXPECT_TRUE (LookTestSupport::near (keyboard.heldColour (c.note), c.expected, 1))
            << keyboard.heldColour (c.note).toDisplayString (true) << " vs " << c.expected.toDisplayString (true);
    }
}

TEST_F (HarmoKeyboardTest, HeldColourUsesTheWidgetsAccentWhileItPaints)
{
    keyboard.keyColourMode = 1;
    const auto widgetAccent = AccentPaint::fromString ("FF00FF00", {});
    // The widget's accent applies while this scope object lives, so heldColour has to be called
    // before it ends. The accent has a single colour, so the note's position drops out and exact
    // equality holds.
    WidgetPaint::Scope scope (true, 1.0f, widgetAccent);
    EXPECT_EQ (keyboard.heldColour (40), juce::Colour (0xBB00FF00));
}

TEST_F (HarmoKeyboardTest, HeldColourSamplesTheMiddleOfARangeOfOneKey)
{
    // Start and end coincide, so a position computed as offset over span would be 0 / 0. The
    // expected answer is the middle of the ramp, 0.5.
    keyboard.setAvailableRange (60, 60);
    keyboard.keyColourMode = 1;
    EXPECT_EQ (keyboard.heldColour (60), withKeyDownAlpha (blueToRed().at (0.5f)));
}

TEST_F (HarmoKeyboardTest, TrackNotesTakeTheTracksColourUnlessItHasNoStyle)
{
    MidiTrack track ("partner", "Partner");
    track.setStyle ("0.0000:FF00FF00,1.0000:FFFFFF00");
    // The keyboard is given the track's address, so the track must stay alive for each heldColour
    // call below.
    keyboard.track = &track;
    keyboard.trackNotes = { 40, 60 };
    keyboard.keyColourMode = 0;

    struct Case
    {
        int note;
        juce::Colour expected;
    };
    const auto paint = TrackPaint::parse (track.getStyle());
    // Listed notes use the track's paint over the same 21 to 108 range: 60 gives 39 / 87 and 40
    // gives 19 / 87. Note 62 is not listed, so it falls back to the fifths mode, two fifths above
    // C.
    for (const auto& c : { Case { 60, withKeyDownAlpha (paint.at (39.0f / 87.0f)) },
                           Case { 40, withKeyDownAlpha (paint.at (19.0f / 87.0f)) },
                           Case { 62, hue (0.6667f + 2.0f / 12.0f) } })
    {
        SCOPED_TRACE (c.note);
        EXPECT_TRUE (LookTestSupport::near (keyboard.heldColour (c.note), c.expected, 1));
    }

    // Note 60 is still listed and the track still set, yet the empty style alone sends the colour
    // back to the mode. The change is picked up on the next call, with no need to set the track
    // again.
    track.setStyle ({});
    EXPECT_TRUE (LookTestSupport::near (keyboard.heldColour (60), hue (0.6667f), 1)) << "an empty style text colours by mode";
}

//==============================================================================
TEST_F (HarmoKeyboardTest, TheBendShiftRoundsHalvesToEven)
{
    struct Case
    {
        int mode;
        float bend;
        juce::KeyboardComponentBase::Orientation orientation;
        int shift;
    };
    constexpr auto h = juce::KeyboardComponentBase::horizontalKeyboard;
    constexpr auto v = juce::KeyboardComponentBase::verticalKeyboardFacingLeft;
    // Exact halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. A shift
    // is expected only in mode 1 on a horizontal keyboard; the vertical row and the mode 0 rows
    // give 0 whatever the bend.
    const Case cases[] {
        { 1, 0.6f, h, 1 },
        { 1, 0.02f, h, 0 },
        { 1, 0.03f, h, 0 },
        { 1, 0.5f, h, 0 },
        { 1, 1.5f, h, 2 },
        { 1, 2.5f, h, 2 },
        { 1, -0.5f, h, 0 },
        { 1, -1.5f, h, -2 },
        { 1, -0.6f, h, -1 },
        { 1, 1.3f, h, 1 },
        { 1, 0.6f, v, 0 },
        { 0, 1.0f, h, 0 },
        { 0, -2.0f, h, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bend) + " mode " + juce::String (c.mode) + (c.orientation == h ? " horizontal" : " vertical"));
        // Set in each case, since the vertical row would otherwise carry over into the mode 0 rows
        // and hide what they check.
        keyboard.setOrientation (c.orientation);
        keyboard.bendMode = c.mode;
        keyboard.bendSemitones = c.bend;
        EXPECT_EQ (keyboard.bendShift(), c.shift);
    }
}

TEST_F (HarmoKeyboardTest, ABendInShiftModeLightsTheShiftedKeys)
{
    // Two different channels, to show that lit keys are gathered across channels.
    state.noteOn (1, 60, 1.0f);
    state.noteOn (3, 64, 1.0f);
    keyboard.bendMode = 1;

    struct Case
    {
        float bend;
        std::vector<int> lit;
    };
    // The rounded bend is added to every sounding note: 0.6 rounds to 1, so 60 and 64 light 61 and
    // 65, and -2.4 rounds to -2, lighting 58 and 62.
    for (const auto& c : { Case { 0.6f, { 61, 65 } }, Case { 0.02f, { 60, 64 } }, Case { -2.4f, { 58, 62 } }, Case { 0.5f, { 60, 64 } } })
    {
        SCOPED_TRACE (c.bend);
        keyboard.bendSemitones = c.bend;
        EXPECT_EQ (litNotes(), c.lit);
    }

    // Notes 60 and 64 are still sounding here, but an active override replaces them: only 70 + 1 =
    // 71 is lit.
    keyboard.heldOverrideActive = true;
    keyboard.heldOverride = { 70 };
    keyboard.bendSemitones = 1.0f;
    EXPECT_EQ (litNotes(), std::vector<int> { 71 }) << "the override shifts too";
}

TEST_F (HarmoKeyboardTest, SustainedFollowsFadeHeldSustainFadeAndTheOverride)
{
    struct Case
    {
        const char* what;
        bool fadeHeld, sustainFade, override;
        std::vector<int> heldKeys;
        float bend;
        int litNote;
        bool sustained;
    };
    // fadeHeld marks every lit key as sustained. Otherwise a key is sustained when sustainFade is
    // on, no override is active and the key is absent from heldKeys. That lookup uses the note
    // before the shift: a bend of 1.2 shifts by 1, so lit key 61 is checked as 60.
    const Case cases[] {
        { "plain", false, false, false, {}, 0.0f, 60, false },
        { "sounding but not held", false, true, false, {}, 0.0f, 60, true },
        { "held", false, true, false, { 60 }, 0.0f, 60, false },
        { "held elsewhere", false, true, false, { 59, 61 }, 0.0f, 60, true },
        { "the override is never sustained by the fade", false, true, true, {}, 0.0f, 60, false },
        { "fadeHeld sustains every lit key", true, false, false, { 60 }, 0.0f, 60, true },
        { "fadeHeld with the override", true, false, true, {}, 0.0f, 60, true },
        { "held, seen through the bend shift", false, true, false, { 60 }, 1.2f, 61, false },
        { "not held, seen through the bend shift", false, true, false, { 61 }, 1.2f, 61, true },
    };

    state.noteOn (1, 60, 1.0f);
    keyboard.bendMode = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keyboard.fadeHeld = c.fadeHeld;
        keyboard.sustainFade = c.sustainFade;
        keyboard.heldOverrideActive = c.override;
        // Filled in for every case but without effect unless the flag above is set, so the
        // inactive rows also show that a leftover override is ignored.
        keyboard.heldOverride = { 60 };
        keyboard.heldKeys = c.heldKeys;
        keyboard.bendSemitones = c.bend;

        const auto lit = keyboard.buildLitSet();
        // Fatal on purpose, because front() on an empty set is undefined.
        ASSERT_EQ (lit.size(), 1u);
        EXPECT_EQ (lit.front().first, c.litNote);
        EXPECT_EQ (lit.front().second.sustained, c.sustained);
        EXPECT_EQ (keyboard.isShownSustained (c.litNote), c.sustained);
    }

    keyboard.fadeHeld = true;
    EXPECT_FALSE (keyboard.isShownSustained (72)) << "a key that is not down is never sustained";
}

TEST_F (HarmoKeyboardTest, AnEmptyOverrideLightsNothingButTheMouseStillPlays)
{
    putOnDesktop();
    state.noteOn (1, 60, 1.0f);
    // An empty list still switches the override on, which means no key is lit, rather than handing
    // control back to the MIDI state.
    keyboard.setHeldOverride ({});
    EXPECT_TRUE (keyboard.heldOverrideActive);
    EXPECT_TRUE (keyboard.buildLitSet().empty());

    const auto key = keyboard.keyRectangle (64);
    // Ten pixels above the bottom edge is below the black keys, so the click can only land on the
    // white key.
    const juce::Point<float> at { key.getCentreX(), key.getBottom() - 10.0f };
    keyboard.mouseDown (LookTestSupport::mouseAt (keyboard, at));
    EXPECT_TRUE (state.isNoteOn (1, 64)) << "the click plays on channel 1";
    // The clicked note really sounds in the MIDI state, but both the lit set and noteIsDown follow
    // the override, so the key is not drawn as pressed.
    EXPECT_TRUE (keyboard.buildLitSet().empty());
    EXPECT_FALSE (keyboard.noteIsDown (64));

    keyboard.mouseUp (LookTestSupport::mouseAt (keyboard, at));
    EXPECT_FALSE (state.isNoteOn (1, 64));
}

TEST_F (HarmoKeyboardTest, SetHeldOverrideSortsAndRepaintsOnlyOnAChange)
{
    // Duplicates survive the sort in the stored list, but each note appears once in the lit set
    // read further down.
    keyboard.setHeldOverride ({ 67, 60, 64, 60 });
    EXPECT_EQ (keyboard.heldOverride, (std::vector<int> { 60, 60, 64, 67 }));
    EXPECT_EQ (keyboard.repaints, std::vector<juce::Rectangle<int>> { keyboard.getLocalBounds() });

    keyboard.repaints.clear();
    // Another order of the same notes sorts to the stored list, so the comparison has to come
    // after the sort for this call to stay silent.
    keyboard.setHeldOverride ({ 64, 60, 67, 60 });
    EXPECT_TRUE (keyboard.repaints.empty()) << "the same notes again";
    EXPECT_EQ (litNotes(), (std::vector<int> { 60, 64, 67 }));

    // The notes are unchanged here, so the flag has to be part of the comparison, or the keyboard
    // would keep showing the old keys.
    keyboard.heldOverrideActive = false;
    keyboard.setHeldOverride ({ 60, 60, 64, 67 });
    EXPECT_EQ (keyboard.repaints.size(), 1u) << "switching it back on is a change";
}

//==============================================================================
TEST_F (HarmoKeyboardTest, SyncVisualsRepaintsOneStripAroundChangedKeys)
{
    // Takes left and right edges, not a width, and spans the full height.
    const auto strip = [] (int left, int right)
    { return juce::Rectangle<int> (left, 0, right - left, kHeight); };
    const auto c4 = whiteX (60);
    // C#4 sits at 0.58 of a white key past C: 1067.4..1088.4 before the shift, rounded.
    const auto cSharp4 = 1067 - kA0;

    struct Case
    {
        const char* what;
        std::vector<int> notes;
        std::vector<juce::Rectangle<int>> expected;
    };
    // The strip reaches 90 pixels, three white keys, beyond the changed keys on each side and is
    // clipped to the component. C4 spans 690 to 720, giving 600 to 810; the lowest key gives 0 to
    // 120. Several changed keys are merged into one strip from the leftmost to the rightmost.
    const Case cases[] {
        { "one white key", { 60 }, { strip (c4 - 90, c4 + 30 + 90) } },
        { "one black key", { 61 }, { strip (cSharp4 - 90, cSharp4 + 21 + 90) } },
        { "the lowest key stops at the left edge", { 21 }, { strip (0, 30 + 90) } },
        { "the highest key stops at the right edge", { 108 }, { strip (whiteX (108) - 90, 1560) } },
        { "two keys share one strip", { 60, 64 }, { strip (c4 - 90, whiteX (64) + 30 + 90) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Brings the remembered lit set up to date first, so that only this case's notes count as
        // a change.
        keyboard.syncVisuals();
        keyboard.repaints.clear();

        for (auto n : c.notes)
            state.noteOn (1, n, 1.0f);
        keyboard.syncVisuals();
        EXPECT_EQ (keyboard.repaints, c.expected) << "lit";

        keyboard.repaints.clear();
        keyboard.syncVisuals();
        EXPECT_TRUE (keyboard.repaints.empty()) << "unchanged";

        // Released keys must repaint the same strip as pressed ones, otherwise their old drawing
        // would stay on screen.
        state.allNotesOff (1);
        keyboard.syncVisuals();
        EXPECT_EQ (keyboard.repaints, c.expected) << "released";
    }
}

TEST_F (HarmoKeyboardTest, AChangeOfColourOrSustainRepaintsTheKey)
{
    state.noteOn (1, 60, 1.0f);
    keyboard.syncVisuals();

    const auto expected = std::vector<juce::Rectangle<int>> { { whiteX (60) - 90, 0, 210, kHeight } };
    keyboard.repaints.clear();
    // The same key stays lit, but with no heldKeys it now counts as sustained. The sync therefore
    // has to compare each key's flag and colour, not just the note numbers.
    keyboard.sustainFade = true;
    keyboard.syncVisuals();
    EXPECT_EQ (keyboard.repaints, expected) << "sustained flag";

    keyboard.repaints.clear();
    keyboard.keyColourMode = 4;
    keyboard.syncVisuals();
    EXPECT_EQ (keyboard.repaints, expected) << "colour";
}

TEST_F (HarmoKeyboardTest, HoverMovesRepaintExactlyTheTwoKeys)
{
    putOnDesktop();
    const auto rowY = kHeight - 10.0f;
    const auto c4 = juce::Rectangle<int> (whiteX (60), 0, 30, kHeight);
    const auto d4 = juce::Rectangle<int> (whiteX (62), 0, 30, kHeight);
    // Black keys end at 0.7 × 180 = 126, so 20 pixels from the top hits C#4 and rowY, at 170, hits
    // the white keys.
    const auto cSharp4 = juce::Rectangle<int> (1067 - kA0, 0, 21, 126);

    keyboard.mouseEnter (LookTestSupport::mouseAt (keyboard, { (float) c4.getCentreX(), rowY }));
    EXPECT_EQ (keyboard.hoverNote, 60);
    EXPECT_EQ (keyboard.repaints, std::vector<juce::Rectangle<int>> { c4 });

    keyboard.repaints.clear();
    // From 705 to 708 is still within C4, so the hover is compared by note and not by position.
    keyboard.mouseMove (LookTestSupport::mouseAt (keyboard, { (float) c4.getCentreX() + 3.0f, rowY }));
    EXPECT_TRUE (keyboard.repaints.empty()) << "same key";

    keyboard.mouseMove (LookTestSupport::mouseAt (keyboard, { (float) d4.getCentreX(), rowY }));
    // The key being left comes first, then the key entered; the comparison depends on that order.
    EXPECT_EQ (keyboard.repaints, (std::vector<juce::Rectangle<int>> { c4, d4 }));

    keyboard.repaints.clear();
    keyboard.mouseMove (LookTestSupport::mouseAt (keyboard, { (float) cSharp4.getCentreX(), 20.0f }));
    EXPECT_EQ (keyboard.hoverNote, 61) << "black keys win within their length";
    EXPECT_EQ (keyboard.repaints, (std::vector<juce::Rectangle<int>> { d4, cSharp4 }));

    keyboard.repaints.clear();
    keyboard.mouseMove (LookTestSupport::mouseAt (keyboard, { 5000.0f, 20.0f }));
    EXPECT_EQ (keyboard.hoverNote, -1) << "outside the component";
    EXPECT_EQ (keyboard.repaints, std::vector<juce::Rectangle<int>> { cSharp4 });

    keyboard.setStyle (styleNamed ("Neon"));
    keyboard.repaints.clear();
    keyboard.mouseMove (LookTestSupport::mouseAt (keyboard, { (float) d4.getCentreX(), rowY }));
    EXPECT_EQ (keyboard.repaints, std::vector<juce::Rectangle<int>> { keyboard.getLocalBounds() }) << "neon halos reach further";
}

TEST_F (HarmoKeyboardTest, LeavingClearsTheHover)
{
    putOnDesktop();
    const juce::Point<float> onC4 { (float) whiteX (60) + 15.0f, kHeight - 10.0f };
    keyboard.mouseEnter (LookTestSupport::mouseAt (keyboard, onC4));
    keyboard.syncVisuals();
    keyboard.repaints.clear();

    keyboard.mouseExit (LookTestSupport::mouseAt (keyboard, onC4));
    EXPECT_EQ (keyboard.hoverNote, -1);
    EXPECT_EQ (keyboard.lastHover, -1);
    // Only the first rectangle is pinned, so further repaints may follow it. lastHover must be
    // reset as well, even though a sync ran while the hover was in place.
    ASSERT_FALSE (keyboard.repaints.empty());
    EXPECT_EQ (keyboard.repaints.front(), juce::Rectangle<int> (whiteX (60), 0, 30, kHeight));
}

TEST_F (HarmoKeyboardTest, NeonFixedStepFramesAndVisibleGhostsRepaintWhole)
{
    const auto whole = std::vector<juce::Rectangle<int>> { keyboard.getLocalBounds() };

    struct Case
    {
        const char* what;
        const char* style;
        LookContext::FramePace pace;
        int bendMode;
        float bend;
        bool whole;
    };
    using enum LookContext::FramePace;
    // The whole keyboard is expected for Neon, for fixed-step frames, and in bend mode 0 once the
    // bend is large enough to show ghosts: 0.25 is, 0.02 is not. In mode 1 the same 0.25 leaves
    // the narrow strip.
    const Case cases[] {
        { "drawn", "Console Light", measured, 0, 0.0f, false },
        { "neon", "Neon", measured, 0, 0.0f, true },
        { "fixed-step frames", "Mono", fixedStep, 0, 0.0f, true },
        { "ghosts shown", "Graphite", measured, 0, 0.25f, true },
        { "ghosts too small to show", "Graphite", measured, 0, 0.02f, false },
        { "shift mode draws no ghosts over the whole keyboard", "Graphite", measured, 1, 0.25f, false },
    };

    host.addChildComponent (keyboard);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keyboard.setStyle (styleNamed (c.style));
        host.context.setFramePace (c.pace);
        keyboard.bendMode = c.bendMode;
        keyboard.bendSemitones = c.bend;
        // Absorbs whatever the new style, pace and bend changed, so the next repaint comes from
        // the note alone.
        keyboard.syncVisuals();
        keyboard.repaints.clear();

        state.noteOn (1, 60, 1.0f);
        keyboard.syncVisuals();
        ASSERT_EQ (keyboard.repaints.size(), 1u);
        EXPECT_EQ (keyboard.repaints == whole, c.whole);

        // Release and sync before clearing, so that the rectangle checked next comes from
        // repaintKeys and not from the released note.
        state.allNotesOff (1);
        keyboard.syncVisuals();
        keyboard.repaints.clear();
        keyboard.repaintKeys ({ 64 });
        ASSERT_EQ (keyboard.repaints.size(), 1u);
        EXPECT_EQ (keyboard.repaints == whole, c.whole) << "repaintKeys";
    }
}

TEST_F (HarmoKeyboardTest, RepaintKeysSkipsNotesOutsideTheRange)
{
    // All of these lie outside 21 to 108, so no rectangle may be produced at all. In the mixed
    // call below, -1 is dropped and does not stretch the strip around 60.
    keyboard.repaintKeys ({ -1, 5, 120 });
    EXPECT_TRUE (keyboard.repaints.empty());
    keyboard.repaintKeys ({ -1, 60 });
    EXPECT_EQ (keyboard.repaints, (std::vector<juce::Rectangle<int>> { { whiteX (60) - 90, 0, 210, kHeight } }));
}

TEST_F (HarmoKeyboardTest, OnceExternallyDrivenItRepaintsOnlyThroughTheOwner)
{
    keyboard.externallyDriven = true;
    state.noteOn (1, 60, 1.0f);

    // Both timer routes must do nothing while the owner drives the keyboard, and lastLit staying
    // empty shows they skipped the sync itself, not just the repaint.
    keyboard.timerCallback();
    keyboard.tick.timerCallback();
    EXPECT_TRUE (keyboard.repaints.empty());
    EXPECT_TRUE (keyboard.lastLit.empty()) << "nothing was synchronised";

    // Direct calls are not held back by the flag: this is the owner's route, polling the state and
    // then syncing.
    keyboard.pollKeyState();
    keyboard.syncVisuals();
    EXPECT_EQ (keyboard.repaints.size(), 1u);

    keyboard.externallyDriven = false;
    keyboard.repaints.clear();
    state.noteOn (1, 64, 1.0f);
    keyboard.timerCallback();
    EXPECT_EQ (keyboard.repaints.size(), 1u) << "its own timer works again";
}

TEST_F (HarmoKeyboardTest, AnIdleSyncAllocatesNothing)
{
    MidiTrack track ("partner", "Partner");
    track.setStyle ("FF00FF00");

    struct Case
    {
        const char* what;
        std::vector<int> notes;
        int mode;
        bool withTrack;
    };
    const Case cases[] {
        { "silent", {}, -1, false },
        { "a chord along the accent", { 48, 60, 64, 67, 71 }, 1, false },
        { "a chord by fifths", { 48, 60, 64, 67 }, 0, false },
        { "a colour map", { 21, 108 }, 3, false },
        { "track notes", { 60, 64 }, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        state.allNotesOff (1);
        for (auto n : c.notes)
            state.noteOn (1, n, 1.0f);
        keyboard.keyColourMode = c.mode;
        keyboard.track = c.withTrack ? &track : nullptr;
        keyboard.trackNotes = { 60 };
        keyboard.sustainFade = true;
        keyboard.heldKeys = { 60 };
        // This sync may allocate while it takes in the case's notes and colours; only the
        // repeated, unchanged syncs below are counted.
        keyboard.syncVisuals();
        keyboard.repaints.clear();
        // Clearing keeps the capacity and this secures room for eight, so an unwanted repaint
        // would show up in the last check without also upsetting the allocation count.
        keyboard.repaints.reserve (8);

        ScopedAllocationCount allocations;
        for (int frame = 0; frame < 60; ++frame)
            keyboard.syncVisuals();
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_TRUE (keyboard.repaints.empty());
    }
}

//==============================================================================
TEST_F (HarmoKeyboardTest, KeyPositionsRoundHalvesAwayFromZero)
{
    // At a key width of 2.5 the base puts D at 2.5..5, G at 10..12.5 and the D an octave up
    // at 20..22.5; halves to even would give 2, 12 and 22.
    struct Case
    {
        int note;
        float start, end;
    };
    // Each edge is rounded on its own, not the start plus a rounded width: D runs from 2.5 to 5
    // and becomes 3 to 5, where a rounded width would end at 6. Neighbouring white keys therefore
    // still share an edge. C#, from 1.45 to 3.2, becomes 1 to 3.
    for (const auto& c : { Case { 2, 3.0f, 5.0f }, Case { 7, 10.0f, 13.0f }, Case { 14, 20.0f, 23.0f }, Case { 1, 1.0f, 3.0f } })
    {
        SCOPED_TRACE (c.note);
        const auto r = keyboard.getKeyPosition (c.note, 2.5f);
        EXPECT_EQ (r.getStart(), c.start);
        EXPECT_EQ (r.getEnd(), c.end);
    }

    // A fractional width puts most raw edges between pixels, so this checks the whole range for
    // edges on whole pixels.
    keyboard.setKeyWidth (17.3f);
    for (int note = 21; note <= 108; ++note)
    {
        const auto r = keyboard.keyRectangle (note);
        ASSERT_EQ (r.getX(), std::round (r.getX())) << note;
        ASSERT_EQ (r.getRight(), std::round (r.getRight())) << note;
    }
}

TEST_F (HarmoKeyboardTest, OnlyCKeysCarryTheirOctaveName)
{
    struct Case
    {
        int note, style, key;
        juce::String text;
    };
    // The octave number is note / 12 - 1, so 60 is C4 and 24 is C1. Styles 1 and 2 both write C as
    // Do.
    for (const auto& c : { Case { 60, 0, 0, "C4" }, Case { 24, 0, 0, "C1" }, Case { 108, 0, 0, "C8" }, Case { 48, 1, 0, "Do3" }, Case { 72, 2, 0, "Do5" } })
    {
        SCOPED_TRACE (c.note);
        keyboard.noteNameStyle = c.style;
        keyboard.keyIndex = c.key;
        EXPECT_EQ (keyboard.getWhiteNoteText (c.note), c.text);
    }

    // Covers all 128 MIDI notes, beyond the keyboard's own range, with the name style left by the
    // last case.
    for (int note = 0; note < 128; ++note)
    {
        if (note % 12 == 0)
            continue;
        EXPECT_TRUE (keyboard.getWhiteNoteText (note).isEmpty()) << note;
    }
}

//==============================================================================
TEST_F (HarmoKeyboardTest, TheBuiltInStylesComeInTheirFixedOrder)
{
    const auto& styles = KeyboardStyles::all();
    // The order matters because styles are also looked up by index, here and in the next test,
    // where entry 6 has to be Grand.
    const juce::StringArray names { "Console Light", "Mono", "Classic Ivory", "Graphite", "Flat Mono", "Neon", "Grand" };
    ASSERT_EQ ((int) styles.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (styles[(size_t) i].name, names[i]);
    EXPECT_EQ (&KeyboardStyles::all(), &styles) << "built once";
    EXPECT_EQ (styles[5].kind, KeyboardStyle::kNeon);
    EXPECT_EQ (styles[6].kind, KeyboardStyle::kPhoto);
    EXPECT_EQ (keyboard.style.name, "Console Light") << "a new keyboard's look";
}

TEST_F (HarmoKeyboardTest, SetStyleAppliesColoursProportionsAndEmptiesTheHaloCaches)
{
    for (const auto& s : KeyboardStyles::all())
    {
        SCOPED_TRACE (s.name);
        // Placeholder halos go into all three caches first, so that finding them empty afterwards
        // proves setStyle cleared them.
        keyboard.whiteHalos[1] = std::make_unique<Bloom::Halo> (Bloom::Profile::Key);
        keyboard.blackHalos[2] = std::make_unique<Bloom::Halo> (Bloom::Profile::Key);
        keyboard.ghostHalos[3] = std::make_unique<Bloom::Halo> (Bloom::Profile::Pill);
        keyboard.repaints.clear();

        keyboard.setStyle (s);
        EXPECT_EQ (keyboard.style.name, s.name);
        // Neon alone is expected to be non-opaque, which in JUCE means that whatever lies behind
        // the component is painted too.
        EXPECT_EQ (keyboard.isOpaque(), s.name != "Neon");
        EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colour (s.background));
        EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::textLabelColourId), juce::Colour (s.labelColour));
        EXPECT_FLOAT_EQ (keyboard.getBlackNoteLengthProportion(), s.blackLength);
        EXPECT_FLOAT_EQ (keyboard.getBlackNoteWidthProportion(), s.blackWidth);
        EXPECT_TRUE (keyboard.whiteHalos.empty() && keyboard.blackHalos.empty() && keyboard.ghostHalos.empty());
        EXPECT_EQ (keyboard.repaints, std::vector<juce::Rectangle<int>> { keyboard.getLocalBounds() });
    }

    const auto grand = KeyboardStyles::all()[6];
    keyboard.setStyle (grand);
    // 0.64 × 180 = 115.2 pixels, so the length is not rounded to whole pixels, unlike the key
    // edges.
    EXPECT_FLOAT_EQ (keyboard.blackKeyLength(), 0.64f * kHeight) << "Grand's black keys are shorter";
    keyboard.whiteHalos[1] = std::make_unique<Bloom::Halo> (Bloom::Profile::Key);
    keyboard.repaints.clear();
    keyboard.setStyle (grand);
    EXPECT_TRUE (keyboard.whiteHalos.empty()) << "the same style again still empties the caches";
    EXPECT_EQ (keyboard.repaints.size(), 1u);
}
} // namespace
