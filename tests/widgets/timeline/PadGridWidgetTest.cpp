/*
 * Plays a pad grid with synthetic mouse events and checks the notes that reach a shared
 * juce::MidiKeyboardState, the clamped settings and the painted pixels. PadFixture joins the
 * parts: the widget puts presses into the key state, and KeyEvents hears them in order. In the
 * other direction, setMusicState and the velocity lookup decide how brightly the pads light. Two
 * limits run through the tests: columns and rows stay within 1 to 8, and the base note plus the
 * number of pads never passes 128. Changing the grid, base or source must release a held pad, so
 * that no note is left sounding.
 */
#include "widgets/timeline/PadGridWidget.h"

#include "canvas/SettingsStack.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "support/LookContextParent.h"
#include "support/Mutator.h"
#include "support/NoMidiHub.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

namespace
{
/** What the pads played into the shared key state, in order. */
struct KeyEvents final : juce::MidiKeyboardState::Listener
{
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
        // Compares all four fields, the velocity exactly, so expected events must use the same
        // float value that the widget sends.
        bool operator== (const Event&) const = default;
    };
    std::vector<Event> events;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ true, channel, note, velocity }); }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ false, channel, note, velocity }); }
};

// About 0.787: the velocity expected from a mouse press, and also the light level of a pad held by
// one.
constexpr float kPress = 100.0f / 127.0f;

// The key state and the listener are declared before the widget, which holds on to the key state,
// so they also outlive it.
struct PadFixture
{
    juce::MidiKeyboardState keys;
    KeyEvents heard;
    std::unique_ptr<PadGridWidget> pads;

    // The lookup gives a note's velocity from 0 to 127, which the widget turns into a light level.
    // Tests that don't look at levels leave it empty.
    explicit PadFixture (std::function<int (int)> lookup = {})
    {
        keys.addListener (&heard);
        pads = std::make_unique<PadGridWidget> (keys, std::move (lookup), noMidiHub());
        pads->setBounds (0, 0, 400, 400); // 100 px cells, 10 px gaps
    }

    ~PadFixture()
    {
        // The widget goes first, while the listener is still attached, so releases sent by its
        // destructor are still recorded. A test may already have reset the pointer; a second reset
        // does nothing.
        pads.reset();
        keys.removeListener (&heard);
    }

    // Pads are numbered from the base note: with base 36, note 40 is pad 4, the leftmost pad of
    // the second row from the bottom. The note must lie within the current grid.
    juce::Point<float> centreOf (int note) const { return pads->padBounds (note - pads->base()).getCentre(); }

    void down (juce::Point<float> p) { pads->mouseDown (mouseEventOn (*pads, p, juce::ModifierKeys::leftButtonModifier, p)); }
    // The second point is where the press began, which stays the same through a whole drag.
    void drag (juce::Point<float> p, juce::Point<float> from) { pads->mouseDrag (mouseEventOn (*pads, p, juce::ModifierKeys::leftButtonModifier, from, 1, true)); }
    void up (juce::Point<float> p) { pads->mouseUp (mouseEventOn (*pads, p, {}, p)); }
};

using Event = KeyEvents::Event;
} // namespace

TEST (PadGridWidget, TheDefaultGridPlays36To51FromTheBottomLeft)
{
    PadFixture f;
    // Rows from the top of the widget down, columns left to right.
    const int expected[4][4] { { 48, 49, 50, 51 }, { 44, 45, 46, 47 }, { 40, 41, 42, 43 }, { 36, 37, 38, 39 } };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Centres of the 100 px cells. Row 1, column 2 is the point (250, 150) and plays 36 +
            // 2 * 4 + 2 = 46, since rows count upwards from the bottom.
            const juce::Point<float> p (50.0f + 100.0f * (float) column, 50.0f + 100.0f * (float) row);
            EXPECT_EQ (f.pads->noteAt (p), expected[row][column]) << row << ", " << column;
        }

    // The gaps around pads, and outside the centred grid, play nothing.
    for (const auto p : { juce::Point<float> (100.0f, 50.0f), juce::Point<float> (2.0f, 50.0f), juce::Point<float> (50.0f, 398.0f), juce::Point<float> (-1.0f, 50.0f) })
        EXPECT_EQ (f.pads->noteAt (p), -1) << p.toString();
    f.pads->setSize (600, 400); // the grid is centred: 100 px empty on each side
    EXPECT_EQ (f.pads->noteAt ({ 50.0f, 350.0f }), -1);
    EXPECT_EQ (f.pads->noteAt ({ 150.0f, 350.0f }), 36);
}

TEST (PadGridWidget, ADragSlidesFromPadToPadAndAGapReleases)
{
    PadFixture f;
    const auto a = f.centreOf (36), b = f.centreOf (37);
    f.down (a);
    f.drag (b, a);
    f.drag (b.translated (3.0f, 2.0f), a); // still on 37: nothing more
    // The old note is released before the new one starts, so a slide never holds two pads. The
    // small move inside pad 37 must not strike it again.
    EXPECT_EQ (f.heard.events, (std::vector<Event> { { true, 1, 36, kPress }, { false, 1, 36, 0.0f }, { true, 1, 37, kPress } }));

    f.heard.events.clear();
    f.drag ({ 200.0f, 350.0f }, a); // the gap between 37 and 38
    EXPECT_EQ (f.heard.events, (std::vector<Event> { { false, 1, 37, 0.0f } }));
    EXPECT_TRUE (f.pads->held().empty());

    f.heard.events.clear();
    // The gap has already released the pad, so lifting the button sends no second note-off. A
    // press that starts in a gap sends nothing either.
    f.up ({ 200.0f, 350.0f });
    f.down ({ 100.0f, 350.0f }); // a press in a gap
    f.up ({ 100.0f, 350.0f });
    EXPECT_TRUE (f.heard.events.empty());
}

TEST (PadGridWidget, ChangingGridBaseOrSourceAndGoingAwayReleaseEveryHeldPad)
{
    struct Case
    {
        const char* what;
        // Takes the whole fixture rather than the widget, because the last case destroys the
        // widget itself.
        std::function<void (PadFixture&)> change;
    };
    const Case cases[] {
        { "grid", [] (PadFixture& f)
          { f.pads->setGridSize (8, 8); } },
        { "base", [] (PadFixture& f)
          { f.pads->setBaseNote (48); } },
        { "source", [] (PadFixture& f)
          { f.pads->setDevice ("some-device", "Pads"); } },
        { "destructor", [] (PadFixture& f)
          { f.pads.reset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PadFixture f;
        f.down (f.centreOf (40));
        ASSERT_EQ (f.heard.events.size(), 1u);
        c.change (f);
        // The release must name the note that was pressed. After the base moves to 48 the same pad
        // stands for 52, so working the note out again at release would leave 40 sounding.
        EXPECT_EQ (f.heard.events.back(), (Event { false, 1, 40, 0.0f }));
        // The mask 0xffff covers all sixteen MIDI channels.
        EXPECT_FALSE (f.keys.isNoteOnForChannels (0xffff, 40));
        // The destructor case leaves no widget to ask.
        if (f.pads != nullptr)
            EXPECT_TRUE (f.pads->held().empty());
    }

    // The same size and base again change nothing, so nothing is released.
    PadFixture f;
    f.down (f.centreOf (40));
    f.pads->setGridSize (4, 4);
    f.pads->setBaseNote (36);
    EXPECT_EQ (f.heard.events.size(), 1u);
}

TEST (PadGridWidget, SizesAndBaseNoteStayInRange)
{
    PadFixture f;
    struct Case
    {
        int cols, rows, base;
        int wantCols, wantRows, wantBase;
    };
    // The highest base is 128 minus the number of pads: 64 for 8 by 8, 112 for 4 by 4. That is why
    // 100 is cut to 64 in the first case but kept in the second.
    const Case cases[] {
        { 8, 8, 100, 8, 8, 64 },
        { 4, 4, 100, 4, 4, 100 },
        { 0, -3, -5, 1, 1, 0 },
        { 9, 100, 36, 8, 8, 36 },
        { 4, 4, 500, 4, 4, 112 },
    };
    for (const auto& c : cases)
    {
        // The size goes first because the base is clamped against the grid in force. The fixture
        // is shared, so each case also starts from the state the previous one left.
        f.pads->setGridSize (c.cols, c.rows);
        f.pads->setBaseNote (c.base);
        EXPECT_EQ (f.pads->columns(), c.wantCols);
        EXPECT_EQ (f.pads->rowCount(), c.wantRows);
        EXPECT_EQ (f.pads->base(), c.wantBase);
    }

    // Growing the grid pulls a high base note down with it.
    f.pads->setGridSize (4, 4);
    f.pads->setBaseNote (112);
    f.pads->setGridSize (8, 8);
    EXPECT_EQ (f.pads->base(), 64);
}

TEST (PadGridWidget, LayoutAttributesGoThroughTheSettersClamps)
{
    struct Case
    {
        const char* xml;
        int cols, rows, base, labels, colorMap;
    };
    // A 1 by 2 grid has two pads, so its base may reach 126. Text that is no number reads as 0,
    // which clamps to one column but is a valid base. Absent attributes give the defaults, 4 by 4
    // from note 36.
    const Case cases[] {
        { R"(<W padCols="0" padRows="2" padBase="500"/>)", 1, 2, 126, 0, 0 },
        { R"(<W padCols="eight" padRows="8" padBase="x"/>)", 1, 8, 0, 0, 0 },
        { R"(<W padLabels="5" padColorMap="-1"/>)", 4, 4, 36, 2, 0 },
        { R"(<W padCols="8" padRows="8" padBase="100" padLabels="1" padColorMap="9"/>)", 8, 8, 64, 1, 5 },
        { R"(<W/>)", 4, 4, 36, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        PadFixture f;
        f.pads->readSettings (*juce::parseXML (c.xml));
        EXPECT_EQ (f.pads->columns(), c.cols);
        EXPECT_EQ (f.pads->rowCount(), c.rows);
        EXPECT_EQ (f.pads->base(), c.base);
        EXPECT_EQ (f.pads->labels, c.labels);
        EXPECT_EQ (f.pads->colorMap, c.colorMap);

        // Writing gives the clamped values instead of the text that was read, so a bad layout is
        // put right the next time it is saved.
        juce::XmlElement written ("W");
        f.pads->writeSettings (written);
        EXPECT_EQ (written.getIntAttribute ("padCols"), c.cols);
        EXPECT_EQ (written.getIntAttribute ("padBase"), c.base);
    }
}

TEST (PadGridWidget, MutatedSettingsReadAsValidValuesAndPaint)
{
    const juce::String text (R"(<W padCols="6" padRows="3" padBase="48" padLabels="2" padColorMap="1"/>)");
    // A constant velocity for every note, together with the sounding notes set below, gives the
    // painter lit pads to draw as well as dark ones.
    PadFixture f ([] (int)
                  { return 90; });
    f.pads->setMusicState (makeMusicState ({ 48, 52, 55 }, { 48, 52, 55 }, 0, {}));
    LookContextParent parent (*f.pads);
    fuzzRounds (60, [&] (juce::Random& random)
                {
                                  // When the mutated text no longer parses, the widget keeps its
                                  // earlier settings, and the round still checks and paints them.
                                  if (auto parsed = juce::parseXML (mutated (text, random)))
                                      f.pads->readSettings (*parsed);
                                  const auto& p = *f.pads;
                                  EXPECT_TRUE (p.columns() >= 1 && p.columns() <= 8 && p.rowCount() >= 1 && p.rowCount() <= 8);
                                  // The last pad plays base + columns * rows - 1, so this sum may
                                  // equal 128 but not pass it; 127 is the highest MIDI note.
                                  EXPECT_TRUE (p.base() >= 0 && p.base() + p.columns() * p.rowCount() <= 128);
                                  EXPECT_TRUE (p.labels >= 0 && p.labels <= 2 && p.colorMap >= 0 && p.colorMap <= 5);
                                  juce::Image image (juce::Image::ARGB, 200, 200, true);
                                  juce::Graphics g (image);
                                  const WidgetPaint::Scope scope (random.nextBool(), 1.0f, {});
                                  f.pads->paintEntireComponent (g, false); });
}

TEST (PadGridWidget, PadsLightWithHeldPressesAndSoundingNotes)
{
    PadFixture f ([] (int note)
                  { return note == 40 ? 127 : 0; });
    EXPECT_EQ (f.pads->litLevel01 (40), 0.0f);
    // Notes 40 and 41 both sound, but the lookup knows a velocity only for 40. Note 41 gets the
    // smallest step, 1/127, so that it can still be told from a silent pad.
    f.pads->setMusicState (makeMusicState ({ 40, 41 }, { 40, 41 }, 0, {}));
    EXPECT_FLOAT_EQ (f.pads->litLevel01 (40), 1.0f);
    EXPECT_FLOAT_EQ (f.pads->litLevel01 (41), 1.0f / 127.0f) << "sounding is never dark";
    EXPECT_EQ (f.pads->litLevel01 (42), 0.0f);
    // Pad 42 is not among the sounding notes and its lookup gives 0, so its light comes from the
    // mouse press alone.
    f.down (f.centreOf (42));
    EXPECT_FLOAT_EQ (f.pads->litLevel01 (42), kPress);

    // With a source of its own, the main input's notes no longer light it.
    f.pads->setDevice ("some-device", "Pads");
    EXPECT_EQ (f.pads->litLevel01 (40), 0.0f);
}

TEST (PadGridWidget, AMissingOwnSourceSaysItIsWaiting)
{
    PadFixture f;
    LookContextParent parent (*f.pads);
    parent.setBounds (f.pads->getBounds());

    // Paints under the same fixed scope each time, so two images can differ only through the
    // widget's own state.
    const auto painted = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        const WidgetPaint::Scope scope (false, 1.0f, {});
        f.pads->paintEntireComponent (g, false);
        return image;
    };
    const auto following = painted();
    EXPECT_TRUE (f.pads->waitingText().isEmpty());

    f.pads->setDevice ("some-device", "Pads");
    EXPECT_EQ (f.pads->waitingText(), juce::String (juce::CharPointer_UTF8 ("Pads \xe2\x80\x94 waiting for device")));
    // Drawn over the top 14 px alone.
    const auto waiting = painted();
    // Compares the images pixel by pixel, split at row 14. The first count shows that the text was
    // drawn, and a second count of 0 shows that it left the rest of the grid untouched.
    int changed = 0, outside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (waiting.getPixelAt (x, y) != following.getPixelAt (x, y))
                ++(y < 14 ? changed : outside);
    EXPECT_GT (changed, 20);
    EXPECT_EQ (outside, 0);
}

TEST (PadGridWidget, TheSettingsEditorSetsTheGridTheBaseAndTheLook)
{
    PadFixture f;
    // A pad is held before the editor opens, so that the column change below has something to
    // release.
    f.down (f.centreOf (40));
    int changes = 0;
    auto editor = f.pads->createSettingsEditor ([&changes]
                                                { ++changes; });
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    ASSERT_NE (stack, nullptr);
    // Finds a row's box by its label text, so the test does not depend on row order. It returns
    // null when no label matches or when the control is no combo box.
    const auto choice = [stack] (const juce::String& label)
    {
        for (const auto& row : stack->getRows())
            if (row.label != nullptr && row.label->getText() == label)
                return dynamic_cast<juce::ComboBox*> (row.control);
        return static_cast<juce::ComboBox*> (nullptr);
    };
    for (const auto* label : { "Columns", "Rows", "Base note", "Gradient", "Pad labels" })
        ASSERT_NE (choice (label), nullptr) << label;
    // Notes 0 to 96 are offered in order, so an item's index is its note number.
    EXPECT_EQ (choice ("Base note")->getNumItems(), 97);
    EXPECT_EQ (choice ("Base note")->getSelectedItemIndex(), 36);

    // Sizes count from one, so index 7 means 8. The synchronous notification runs the editor's
    // callback before the next line checks the widget.
    choice ("Columns")->setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (f.pads->columns(), 8);
    EXPECT_EQ (f.pads->rowCount(), 4);
    EXPECT_TRUE (f.pads->held().empty()) << "a new grid releases the held pad";
    choice ("Rows")->setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (f.pads->rowCount(), 8);
    choice ("Base note")->setSelectedItemIndex (96, juce::sendNotificationSync);
    EXPECT_EQ (f.pads->base(), 64) << "an 8 x 8 grid reaches no higher";
    choice ("Gradient")->setSelectedItemIndex (1, juce::sendNotificationSync);
    choice ("Pad labels")->setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (f.pads->colorMap, 1);
    EXPECT_EQ (f.pads->labels, 2);
    // One report for each of the five choices, including the base note that was cut from 96 to 64.
    EXPECT_EQ (changes, 5);
}

TEST (PadGridWidget, APadLightsInTheAccentAtItsLevelOrInTheColourMap)
{
    // Note 37 gets the full level, 38 about a quarter (32 / 127), and the others none.
    PadFixture f ([] (int note)
                  { return note == 37 ? 127 : (note == 38 ? 32 : 0); });
    LookContextParent window (*f.pads);
    window.setBounds (f.pads->getBounds());
    // A gradient from pure blue at 0 to pure red at 1 lets a pad's level be read from its colour.
    window.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFFFF0000, { { 0.0f, 0xFF0000FF }, { 1.0f, 0xFFFF0000 } } }));
    const auto& theme = window.context.theme();
    f.pads->setMusicState (makeMusicState ({ 37, 38 }, { 37, 38 }, 0, {}));

    // The image is as large as the widget, so the widget's coordinates can be used directly as
    // pixel positions.
    const auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, f.pads->getWidth(), f.pads->getHeight(), true);
        juce::Graphics g (image);
        const WidgetPaint::Scope flat (false, 1.0f, theme.accentPaint);
        f.pads->paintEntireComponent (g, false);
        return image;
    };
    const auto centre = [&] (const juce::Image& image, int note)
    {
        const auto at = f.centreOf (note).toInt();
        return image.getPixelAt (at.x, at.y);
    };

    // The accent's gradient: a full pad at its end, red; a soft pad near its start, blue, over
    // the card; an unlit pad has neither.
    auto image = paint();
    const auto full = centre (image, 37), soft = centre (image, 38), dark = centre (image, 36);
    EXPECT_EQ (full, juce::Colour (0xFFFF0000)) << full.toDisplayString (true);
    EXPECT_GT (soft.getBlue(), soft.getRed()) << soft.toDisplayString (true);
    EXPECT_LT (soft.getBlue(), 200) << "a soft pad shows the card through";
    EXPECT_LT (std::abs (dark.getRed() - dark.getBlue()), 16) << "an unlit pad is the card's grey: " << dark.toDisplayString (true);

    // A colour map: a full pad at the map's top.
    f.pads->setColorTheme (2);
    image = paint();
    // The expected colour is sampled at 1.0, the level of note 37, with the theme the widget is
    // painted in. The same music state is still set, so only the colour source has changed.
    EXPECT_EQ (centre (image, 37), juce::Colour (ColorMaps::sample (2, 1.0f, theme)));
}
