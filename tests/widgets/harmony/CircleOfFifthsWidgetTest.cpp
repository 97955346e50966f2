/*
 * Checks how a circle-of-fifths widget turns settings, key, look and chord state into the fields
 * of the chart it owns, and into particle specs for struck and held notes. The fixture supplies a
 * 300 by 200 widget inside a look context. Tests set widget fields directly, call the method that
 * passes them on, then read the chart's fields, a repaint count or the vector of specs. Expected
 * positions come from the chart's own geometry, so effects are compared with the discs as laid
 * out. The settings editor is driven through its controls, including after its widget is gone.
 */
#include "widgets/harmony/CircleOfFifthsWidget.h"

#include "HarmonyTestSupport.h"

#include "canvas/SettingsStack.h"
#include "look/ToggleSwitch.h"
#include "look/fx/Particles.h"

#include <cmath>

using HarmonyTest::state;

namespace
{
// Member order matters: paintAs is built before the widget and destroyed after it, while window
// refers to the widget and so has to come later and go first.
struct CircleWidget : ::testing::Test
{
    HarmonyTest::WidgetPaintAs paintAs { HarmonyTest::redToBlue(), false };
    CircleOfFifthsWidget widget { noMidiHub() };
    LookContextParent window { widget }; // effects take the accent of the look the widget stands in

    void SetUp() override
    {
        // The gradient is the one colourOf samples, so the expected effect colours hold only while
        // both use redToBlue.
        window.context.setTheme (Theme::make (Theme::Mode::dark, HarmonyTest::redToBlue()));
        widget.setSize (300, 200);
    }

    // The size repeats the one in SetUp, so a test that resizes the widget can't use this. It
    // serves as widget coordinates because the chart fills the widget from its origin.
    CircleOfFifthsChart::Geometry geometry() const { return CircleOfFifthsChart::geometryFor (300, 200); }

    // Spreads the twelve circle positions over the gradient: position 0 (C) samples 0, position 1
    // (G) samples 1/11 and position 11 samples 1. The OR forces full alpha.
    static juce::uint32 colourOf (int pc) { return HarmonyTest::redToBlue().at ((float) CircleOfFifthsChart::positionOf (pc) / 11.0f) | 0xFF000000u; }
};

// Values are stored as text, so malformed and oversized numbers go through the same parsing as a
// loaded attribute.
std::unique_ptr<juce::XmlElement> settingsXml (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto e = std::make_unique<juce::XmlElement> ("Widget");
    for (const auto& [name, value] : attributes)
        e->setAttribute (name, value);
    return e;
}
} // namespace

TEST_F (CircleWidget, ReadsItsSettingsLenientlyAndMigratesTheOldSharpsSwitch)
{
    struct Case
    {
        // The braces in the table initialise this list directly, which keeps its backing array
        // alive as long as the table. A Case copied out of the test would be left pointing at a
        // dead array.
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        int accidentals;
    };
    // Results stay within -1 to 1: 5 becomes 1 and -7 becomes -1. The twenty-digit values have to
    // end at the limit of their own sign, not wrap round. With neither attribute present the value
    // becomes -1.
    const Case cases[] {
        { { { "cofSharps", "1" } }, 1 },
        { { { "cofSharps", "0" } }, -1 }, // "not sharps" follows the key, never fixes flats
        { {}, -1 },
        { { { "cofSharps", "true" } }, 1 },
        { { { "cofAccidentals", "0" }, { "cofSharps", "1" } }, 0 }, // the new attribute wins
        { { { "cofAccidentals", "5" } }, 1 },
        { { { "cofAccidentals", "-7" } }, -1 },
        { { { "cofAccidentals", "sharp" } }, 0 }, // not a number reads 0
        { { { "cofAccidentals", "99999999999999999999" } }, 1 },
        { { { "cofAccidentals", "-99999999999999999999" } }, -1 },
    };

    for (const auto& c : cases)
    {
        // Starting from 0 means the rows that expect 1 or -1 pass only if readSettings really
        // assigns the field.
        widget.cofAccidentals = 0;
        const auto e = settingsXml (c.attributes);
        widget.readSettings (*e);
        EXPECT_EQ (widget.cofAccidentals, c.accidentals) << e->toString();
    }

    struct Switch
    {
        const char* text;
        bool on;
    };
    // Any non-zero number here counts as on, even one too large for an integer, and so does
    // "true"; other text is off.
    const Switch switches[] { { "1", true }, { "0", false }, { "true", true }, { "nope", false }, { "99999999999999999999", true }, { "2", true } };
    for (const auto& s : switches)
    {
        // Both copies start at the opposite value, so the read must change the widget's field and
        // also hand it on to the chart.
        widget.cofHighlightRoot = ! s.on;
        widget.chart.highlightRoot = ! s.on;
        widget.readSettings (*settingsXml ({ { "cofHighlightRoot", s.text } }));
        EXPECT_EQ (widget.cofHighlightRoot, s.on) << s.text;
        EXPECT_EQ (widget.chart.highlightRoot, s.on) << s.text;
    }

    // A missing switch keeps the current value; what is written reads back the same.
    widget.readSettings (*settingsXml ({}));
    // The last row of the table, "2", left the switch on, and that is the value kept here.
    EXPECT_TRUE (widget.cofHighlightRoot);
    // The read without attributes has just set this to -1. Writing 0 instead makes the round trip
    // meaningful, since a lost attribute would read back as -1.
    widget.cofAccidentals = 0;
    juce::XmlElement written ("Widget");
    widget.writeSettings (written);
    EXPECT_EQ (written.getStringAttribute ("cofHighlightRoot"), "1");
    EXPECT_EQ (written.getStringAttribute ("cofAccidentals"), "0");
    CircleOfFifthsWidget other (noMidiHub());
    other.readSettings (written);
    EXPECT_TRUE (other.cofHighlightRoot);
    EXPECT_EQ (other.cofAccidentals, 0);
}

TEST_F (CircleWidget, FollowKeySpellsWithTheKeysAccidentals)
{
    struct Case
    {
        // Keys 0 to 11 are major and 12 to 23 minor, with the tonic at key % 12: 21 is 12 + 9, A
        // minor. Values past the end stop at 23, B minor, which has sharps.
        int accidentals, key;
        bool sharps;
    };
    const Case cases[] {
        { -1, 7, true },   // G major, one sharp
        { -1, 5, false },  // F major
        { -1, 21, false }, // A minor
        { -1, 0, false },  // C major
        { -1, 2, true },   // D major
        { -1, 16, true },  // E minor
        { -1, -3, false }, // a negative key counts as C
        { -1, 99, true },  // past the end: B minor
        { 0, 7, false },   // flats whatever the key
        { 1, 5, true },    // sharps whatever the key
    };
    for (const auto& c : cases)
    {
        widget.cofAccidentals = c.accidentals;
        widget.keyIndex = c.key;
        // The fields are plain data, so the chart keeps its old spelling until this call works it
        // out again.
        widget.refreshNoteNames();
        EXPECT_EQ (widget.chart.sharps, c.sharps) << c.accidentals << " in " << c.key;
    }
}

TEST_F (CircleWidget, NamingStyleAndFontReachTheChartAndRepaintOnlyOnAChange)
{
    // JUCE drops repaint requests on a hidden component, so the widget has to be visible for the
    // counts to mean anything.
    widget.setVisible (true);
    HarmonyTest::RepaintCounter repaints (widget.chart);
    LookContextParent parent (widget);
    parent.context.setNoteNameStyle (2);

    widget.refreshNoteNames();
    EXPECT_EQ (widget.chart.nameStyle, 2);
    EXPECT_EQ (repaints.count(), 1);
    widget.refreshNoteNames();
    EXPECT_EQ (repaints.count(), 1);

    // The widget's own setting now overrides the look's style 2. Until here its default let the
    // look's style through.
    widget.noteNames = 1;
    widget.refreshNoteNames();
    EXPECT_EQ (widget.chart.nameStyle, 1);
    EXPECT_EQ (repaints.count(), 2);

    widget.fontFamily = "IBM Plex Sans";
    widget.fontFamilyChanged();
    // The second call passes on an unchanged family, so the count below rises by one, not two.
    widget.fontFamilyChanged();
    EXPECT_EQ (widget.chart.fontFamily, "IBM Plex Sans");
    EXPECT_EQ (repaints.count(), 3);
}

TEST_F (CircleWidget, FeedsTheChartAndRepaintsOnlyForANewChord)
{
    widget.setVisible (true);
    HarmonyTest::RepaintCounter repaints (widget.chart);

    widget.setMusicState (state ({ 60, 64, 67 }));
    EXPECT_EQ (widget.chart.pitchClasses, (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (widget.chart.rootPc, 0);
    EXPECT_EQ (widget.chart.chordName, "C");
    EXPECT_EQ (repaints.count(), 1);

    // These notes reduce to 0, 4 and 7 with root C again, so nothing the chart shows has changed.
    widget.setMusicState (state ({ 48, 64, 67, 72 })); // the same chord, voiced differently
    EXPECT_EQ (repaints.count(), 1);

    widget.setMusicState (state ({ 60, 63, 67 }));
    EXPECT_EQ (widget.chart.pitchClasses, (std::vector<int> { 0, 3, 7 }));
    EXPECT_EQ (repaints.count(), 2);

    // Silence is a change too: it clears the notes, the name and the root, with -1 standing for no
    // root, and costs one repaint.
    widget.setMusicState (state ({}));
    EXPECT_TRUE (widget.chart.pitchClasses.empty());
    EXPECT_EQ (widget.chart.rootPc, -1);
    EXPECT_EQ (widget.chart.chordName, "");
    EXPECT_EQ (repaints.count(), 3);
}

TEST_F (CircleWidget, ReducesDeduplicatesAndSortsPitchClassesAndSpellsTheNameForTheKey)
{
    MusicState raw;
    // Modulo 12 these are 4, 4, 4, 7, 4 and 11, with -8 wrapping up to 4. Sorted without repeats
    // that leaves 4, 7, 11.
    raw.pitchClasses = { 16, 4, -8, 7, 4, 23 };
    raw.rootPc = 16;
    widget.setMusicState (raw);
    EXPECT_EQ (widget.chart.pitchClasses, (std::vector<int> { 4, 7, 11 }));
    EXPECT_EQ (widget.chart.rootPc, 4);
    EXPECT_EQ (widget.chart.chordName, "") << "no chord reading, no name";

    // A negative root means none and becomes -1; it isn't wrapped to 7 as a negative pitch class
    // would be.
    raw.rootPc = -5;
    widget.setMusicState (raw);
    EXPECT_EQ (widget.chart.rootPc, -1);

    // D flat major: its own name in C, respelled for G major and in solfege.
    struct Case
    {
        int noteNames, key;
        const char* name;
    };
    const Case cases[] { { 0, 0, "Db" }, { 0, 7, "C#" }, { 2, 0, "Reb" }, { 1, 7, "Do#" } };
    for (const auto& c : cases)
    {
        widget.noteNames = c.noteNames;
        widget.keyIndex = c.key;
        // The name is spelled during this call from noteNames and keyIndex, so both are set first.
        widget.setMusicState (state ({ 61, 65, 68 }));
        EXPECT_EQ (widget.chart.chordName, c.name) << c.noteNames << " " << c.key;
    }
}

TEST_F (CircleWidget, BurstsAtTheStruckDiscsPerParticleStyle)
{
    const auto g = geometry();
    const auto cMajor = state ({ 60, 64, 67 });
    const float pi = juce::MathConstants<float>::pi;

    // The root's disc gets the larger burst in the particle styles: 28 against 14, or 16 against 8
    // for style 3. Styles 5 and 9 emit a single designed particle per disc, root or not.
    struct Case
    {
        int style;
        int rootCount, otherCount;
        float spread, rootSpeed, speed, sizeFactor, life, brightness;
        int rootChildren, otherChildren;
        bool designed;
    };
    const Case cases[] {
        { 0, 28, 14, pi, 0.75f, 0.6f, 0.0f, 0.8f, 1.0f, 0, 0, false },
        { 4, 28, 14, pi, 0.75f, 0.6f, 0.0f, 0.8f, 1.0f, 0, 0, false },
        { 3, 16, 8, pi, 0.6f, 0.6f, 0.15f, 0.8f, 1.0f, 7, 4, false }, // fireworks
        { 5, 1, 1, 0.45f, 1.0f, 1.0f, 1.0f, 0.5f, 2.6f, 0, 0, true },
        { 9, 1, 1, 0.45f, 1.0f, 1.0f, 1.0f, 0.5f, 2.6f, 0, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        std::vector<Fx::BurstSpec> out;
        // C struck twice (two octaves) bursts once; the order follows the struck notes.
        widget.effectBursts (cMajor, { 64, 48, 60, 67 }, c.style, out);
        ASSERT_EQ (out.size(), 3u);

        // Notes 64, 48, 60, 67 reduce to 4, 0, 0, 7, and the repeated 0 is dropped at its second
        // appearance.
        const int pcs[] { 4, 0, 7 };
        for (size_t i = 0; i < 3; ++i)
        {
            const auto& b = out[i];
            const bool root = pcs[i] == 0;
            const auto at = g.centre (CircleOfFifthsChart::positionOf (pcs[i]));
            EXPECT_FLOAT_EQ (b.x, at.x);
            EXPECT_FLOAT_EQ (b.y, at.y);
            EXPECT_EQ (b.argb, colourOf (pcs[i]));
            EXPECT_FLOAT_EQ (b.size, g.r);
            // With y growing downwards on screen, minus a quarter turn points straight up.
            EXPECT_FLOAT_EQ (b.direction, -pi / 2.0f);
            EXPECT_FLOAT_EQ (b.spread, c.spread);
            EXPECT_EQ (b.count, root ? c.rootCount : c.otherCount);
            EXPECT_FLOAT_EQ (b.speed, root ? c.rootSpeed : c.speed);
            EXPECT_FLOAT_EQ (b.sizeFactor, c.sizeFactor);
            EXPECT_FLOAT_EQ (b.lifeFactor, c.life);
            EXPECT_FLOAT_EQ (b.brightness, c.brightness);
            EXPECT_EQ (b.children, root ? c.rootChildren : c.otherChildren);
            EXPECT_EQ (b.designed, c.designed ? 1 : 0);
            EXPECT_FLOAT_EQ (b.rate, 0.0f);
            EXPECT_EQ (b.line, 0);
            EXPECT_FLOAT_EQ (b.scale, 1.0f);
            EXPECT_FLOAT_EQ (b.drag, 1.0f);
            EXPECT_FLOAT_EQ (b.emissionWidth, 0.0f);
        }
    }
}

TEST_F (CircleWidget, StreamsAlongTheChordsEdgesFromRimToRim)
{
    const auto g = geometry();
    // Gives the start point and the vector of an edge, trimmed by one radius at both ends. Centres
    // 50 apart with radius 10 start 10 along and run for 30. The two pitch classes must differ, or
    // the length divides by zero.
    const auto rim = [&] (int a, int b)
    {
        const auto pa = g.centre (CircleOfFifthsChart::positionOf (a));
        const auto pb = g.centre (CircleOfFifthsChart::positionOf (b));
        const auto d = pb - pa;
        const float len = std::hypot (d.x, d.y);
        return std::pair { pa + d / len * g.r, d / len * (len - 2.0f * g.r) };
    };

    struct Case
    {
        int style;
        std::vector<int> notes;
        std::vector<std::pair<int, int>> edges;
    };
    // Edges join neighbours in circle order and then close the loop. With two notes the closing
    // edge would retrace the first, so there is one; a single note has none.
    const Case cases[] {
        { 5, { 60, 64, 67 }, { { 0, 7 }, { 7, 4 }, { 4, 0 } } }, // circle order C, G, E
        { 7, { 60, 67 }, { { 0, 7 } } },                         // two pitch classes: one edge
        { 5, { 60 }, {} },
        { 0, { 60, 64, 67 }, {} }, // styles below 5 stream nothing
        { 4, { 60, 64, 67 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        std::vector<Fx::BurstSpec> out;
        widget.effectSustain (state (c.notes), c.style, out);
        ASSERT_EQ (out.size(), c.edges.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto [start, line] = rim (c.edges[i].first, c.edges[i].second);
            const auto& s = out[i];
            EXPECT_NEAR (s.x, start.x, 1.0e-3f);
            EXPECT_NEAR (s.y, start.y, 1.0e-3f);
            EXPECT_EQ (s.line, 1);
            EXPECT_NEAR (s.lineX, line.x, 1.0e-3f);
            EXPECT_NEAR (s.lineY, line.y, 1.0e-3f);
            // An edge takes the colour of the disc it leaves, so its direction matters as well as
            // its ends.
            EXPECT_EQ (s.argb, colourOf (c.edges[i].first));
            EXPECT_FLOAT_EQ (s.rate, 9.0f);
            EXPECT_EQ (s.count, 1);
            EXPECT_FLOAT_EQ (s.spread, 0.45f);
            EXPECT_FLOAT_EQ (s.size, g.r);
            EXPECT_FLOAT_EQ (s.lifeFactor, 1.1f);
            EXPECT_FLOAT_EQ (s.brightness, 1.4f);
            EXPECT_EQ (s.designed, 0);
        }
    }
}

TEST_F (CircleWidget, AChartFiftyNinePixelsHighEmitsNothing)
{
    widget.setSize (300, 59);
    // Style 5 is included because style 0 streams nothing for held notes at any size, so it alone
    // would not test the height limit there.
    for (const int style : { 0, 5 })
    {
        std::vector<Fx::BurstSpec> out;
        widget.effectBursts (state ({ 60, 64, 67 }), { 60, 64, 67 }, style, out);
        widget.effectSustain (state ({ 60, 64, 67 }), style, out);
        EXPECT_TRUE (out.empty()) << style;
    }
    widget.setSize (300, 60);
    std::vector<Fx::BurstSpec> out;
    widget.effectBursts (state ({ 60 }), { 60 }, 0, out);
    EXPECT_EQ (out.size(), 1u);
}

TEST_F (CircleWidget, SettingsRowsApplyAtOnceAndIgnoreADeletedWidget)
{
    auto owned = std::make_unique<CircleOfFifthsWidget> (noMidiHub());
    // G major has a sharp, so following the key and fixed flats give different results below.
    owned->keyIndex = 7;
    int changes = 0;
    auto editor = owned->createSettingsEditor ([&]
                                               { ++changes; });
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    ASSERT_NE (stack, nullptr);

    const auto& rows = stack->getRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_TRUE (rows[0].isGroup);
    EXPECT_EQ (rows[0].title, "Display");
    EXPECT_EQ (rows[1].label->getText(), "Highlight root");
    EXPECT_EQ (rows[2].label->getText(), "Accidentals");
    auto* toggle = dynamic_cast<ToggleSwitch*> (rows[1].control);
    auto* box = dynamic_cast<juce::ComboBox*> (rows[2].control);
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getItemText (0), "Follow key");
    EXPECT_EQ (box->getItemText (1), "Flats (Gb)");
    EXPECT_EQ (box->getItemText (2), "Sharps (F#)");
    EXPECT_EQ (box->getSelectedItemIndex(), 0);

    // The synchronous notification runs the callback inside this call, so the checks can follow
    // without a message loop. The item index is cofAccidentals + 1, so item 1 stores 0.
    box->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (owned->cofAccidentals, 0);
    EXPECT_FALSE (owned->chart.sharps);
    box->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_TRUE (owned->chart.sharps) << "follows G major again";
    toggle->onChange (true);
    EXPECT_TRUE (owned->chart.highlightRoot);
    EXPECT_EQ (changes, 3);

    // Undo or a layout switch deletes the widget while its editor is still shown.
    owned.reset();
    box->setSelectedItemIndex (2, juce::sendNotificationSync);
    toggle->onChange (false);
    EXPECT_EQ (changes, 3);
}

TEST_F (CircleWidget, InstallsNoPickHook)
{
    EXPECT_FALSE (widget.chart.onKeyPicked);
    // The fixture's geometry and the effect positions rely on this: chart and widget coordinates
    // are the same.
    EXPECT_EQ (widget.chart.getBounds(), widget.getLocalBounds());
    EXPECT_TRUE (widget.usesMidi());
    EXPECT_TRUE (widget.usesNoteNames());
}
