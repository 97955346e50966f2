/*
 * Feeds music states to the key badge and the chromatic strip and checks what their inner controls
 * hold, when those repaint and which particle bursts the strip asks for. setMusicState passes on
 * the notes, while noteNames, keyIndex and fontFamily are plain fields that these tests follow
 * with refreshNoteNames or fontFamilyChanged to make them take effect. effectBursts is called
 * directly, with no paint around it, so its colours and glow switch come from the look context the
 * widget stands in, unless the widget overrides them.
 */
#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/KeyBadgeWidget.h"

#include "HarmonyTestSupport.h"

#include "canvas/WidgetCanvas.h"
#include "look/WidgetPaint.h"
#include "look/fx/Particles.h"
#include "widgets/BuiltInWidgetTypes.h"

using HarmonyTest::state;

namespace
{
struct StripAndBadge : ::testing::Test
{
    // A member, so that these paint settings stay in force for the whole test body.
    HarmonyTest::WidgetPaintAs paintAs { HarmonyTest::redToBlue(), false };
};
using Badge = StripAndBadge;
using Strip = StripAndBadge;
} // namespace

TEST_F (Badge, ShowsTheRootElseTheFirstPitchClassElseDashes)
{
    KeyBadgeWidget widget (noMidiHub());
    widget.setSize (120, 40);
    widget.setVisible (true);

    MusicState noChord;
    // The order matters: 9 (A) comes first though 2 (D) is lower, so the badge must take the first
    // entry and not the smallest.
    noChord.pitchClasses = { 9, 2 };

    struct Case
    {
        const char* name;
        MusicState state;
        const char* text;
    };
    // The first case has G as its lowest note, which tells the root C apart from the bass.
    const Case cases[] {
        { "C major over G", state ({ 55, 60, 64 }), "C" },
        { "no chord reading", noChord, "A" },
        { "one note", state ({ 66 }), "Gb" },
        { "silence", state ({}), "--" },
    };
    for (const auto& c : cases)
    {
        widget.setMusicState (c.state);
        EXPECT_EQ (widget.badge.text, c.text) << c.name;
    }
}

TEST_F (Badge, RenamesAtOnceAndRepaintsOnlyForANewText)
{
    KeyBadgeWidget widget (noMidiHub());
    widget.setSize (120, 40);
    widget.setVisible (true);
    HarmonyTest::RepaintCounter repaints (widget.badge);

    widget.setMusicState (state ({ 60, 64, 67 }));
    // Other notes but the same root C: the text does not change, so no repaint may be counted.
    widget.setMusicState (state ({ 48, 64, 67, 72 }));
    EXPECT_EQ (widget.badge.text, "C");
    EXPECT_EQ (repaints.count(), 0) << "the control's own initial text is already C";

    widget.setMusicState (state ({ 61, 65, 68 }));
    EXPECT_EQ (widget.badge.text, "Db");
    EXPECT_EQ (repaints.count(), 1);

    widget.noteNames = 1;
    widget.refreshNoteNames();
    EXPECT_EQ (widget.badge.text, juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9"
                                                                        "b")));
    // The pitch class is still 1; only its spelling moves from flat to sharp, which is enough to
    // change the text.
    widget.keyIndex = 13; // C# minor spells with sharps
    widget.refreshNoteNames();
    EXPECT_EQ (widget.badge.text, "Do#");
    // One repaint for Db and one for each of the two renamings.
    EXPECT_EQ (repaints.count(), 3);

    widget.fontFamily = "IBM Plex Sans";
    widget.fontFamilyChanged();
    // The second call finds the font already passed on and adds no repaint: 3 + 1 = 4.
    widget.fontFamilyChanged();
    EXPECT_EQ (widget.badge.fontFamily, "IBM Plex Sans");
    EXPECT_EQ (repaints.count(), 4);
}

TEST_F (Badge, ANewBadgeOnTheCanvasShowsDashesBeforeAnyNote)
{
    WidgetCanvas canvas ([] (const juce::String& type) -> std::unique_ptr<VizWidget>
                         {
                             if (type == "keyBadge")
                                 return std::make_unique<KeyBadgeWidget> (noMidiHub());
                             return nullptr; },
                         builtInWidgetTypes());
    canvas.setSize (800, 600);
    auto* widget = dynamic_cast<KeyBadgeWidget*> (canvas.addWidget ("keyBadge", 0, 0, 2, 1, {}));
    ASSERT_NE (widget, nullptr);
    // No state was set by the test, yet the badge must not show the C that its control starts
    // with.
    EXPECT_EQ (widget->badge.text, "--");
    EXPECT_EQ (widget->badge.getBounds(), widget->getLocalBounds());
}

TEST_F (Strip, TakesEveryStateAndRepaintsEachTime)
{
    ChromaticStripWidget widget (noMidiHub());
    widget.setSize (400, 80);
    widget.setVisible (true);
    // The strip is inset by 4 px on each side: 400 - 8 = 392 and 80 - 8 = 72.
    EXPECT_EQ (widget.strip.getBounds(), juce::Rectangle<int> (4, 4, 392, 72));
    HarmonyTest::RepaintCounter repaints (widget.strip);

    widget.setMusicState (state ({ 55, 60, 64 }));
    EXPECT_EQ (widget.strip.root, 0);
    // Pitch classes keep the order of the notes and are not sorted: 55 % 12 = 7 comes first.
    EXPECT_EQ (widget.strip.pitchClasses, (std::vector<int> { 7, 0, 4 }));
    widget.setMusicState (state ({ 55, 60, 64 }));
    // Unlike the badge, the strip repaints for a repeated state as well, once per call.
    EXPECT_EQ (repaints.count(), 2);

    widget.setMusicState (state ({}));
    EXPECT_EQ (widget.strip.root, -1);
    EXPECT_TRUE (widget.strip.pitchClasses.empty());

    // The inset is larger than the widget: 6 - 8 and 3 - 8 would be negative, so both sides stop
    // at zero.
    widget.setSize (6, 3);
    EXPECT_EQ (widget.strip.getBounds(), juce::Rectangle<int> (4, 4, 0, 0));
}

TEST_F (Strip, NamingStyleKeyAndFontRepaintOnlyWhenTheyChange)
{
    ChromaticStripWidget widget (noMidiHub());
    LookContextParent parent (widget);
    widget.setSize (400, 80);
    widget.setVisible (true);
    HarmonyTest::RepaintCounter repaints (widget.strip);

    widget.refreshNoteNames();
    EXPECT_EQ (repaints.count(), 0);

    widget.noteNames = 2;
    widget.keyIndex = 7;
    widget.refreshNoteNames();
    EXPECT_EQ (widget.strip.nameStyle, 2);
    EXPECT_EQ (widget.strip.keyIndex, 7);
    // Style and key each cause a repaint of their own, so this single refresh adds two.
    EXPECT_EQ (repaints.count(), 2);

    parent.context.setNoteNameStyle (1);
    // With -1 the widget has no style of its own and takes the look's, here 1. The key stays 7, so
    // only one repaint is added.
    widget.noteNames = -1;
    widget.refreshNoteNames();
    EXPECT_EQ (widget.strip.nameStyle, 1);
    EXPECT_EQ (repaints.count(), 3);

    widget.fontFamily = "IBM Plex Sans";
    widget.fontFamilyChanged();
    widget.fontFamilyChanged();
    EXPECT_EQ (widget.strip.fontFamily, "IBM Plex Sans");
    EXPECT_EQ (repaints.count(), 4);
}

TEST_F (Strip, BurstsOncePerPitchClassFromTheTopOfItsCell)
{
    ChromaticStripWidget widget (noMidiHub());
    LookContextParent window (widget); // bursts are fed outside any paint: the look it stands in
    window.context.setTheme (Theme::make (Theme::Mode::dark, HarmonyTest::redToBlue()));
    widget.setSize (400, 80);
    // Twelve cells share the strip's 392 px with eleven gaps of 3 px, which leaves about 29.92 px
    // for each cell.
    const float c = (392.0f - 33.0f) / 12.0f;
    const float glowBand = 10.0f; // 72 × 0.14 rounded
    // Minus a quarter turn in radians points up, because y grows downwards.
    const float up = -1.5707964f;

    struct Case
    {
        const char* name;
        std::vector<int> newNotes;
        bool glow;
        std::vector<int> pitchClasses;
    };
    // 48 and 60 are both pitch class 0 and give one burst. E before C shows that bursts follow the
    // order of the new notes. The state holds 60 and 64 in all these cases, so the last one shows
    // that held notes alone cause no burst.
    const Case cases[] {
        { "C3 and C4", { 48, 60 }, false, { 0 } },
        { "E then C", { 64, 60 }, false, { 4, 0 } },
        { "B with glow", { 71 }, true, { 11 } },
        { "nothing struck", {}, false, {} },
    };
    for (const auto& c2 : cases)
    {
        SCOPED_TRACE (c2.name);
        window.context.values().glowEnabled = c2.glow;
        std::vector<Fx::BurstSpec> out;
        widget.effectBursts (state ({ 60, 64 }), c2.newNotes, 0, out);
        ASSERT_EQ (out.size(), c2.pitchClasses.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const int pc = c2.pitchClasses[i];
            const auto& b = out[i];
            // The leading 4 is the strip's inset, as bursts are placed in the widget's
            // coordinates. For E, pitch class 4: 4 + 4 × 32.917 + 14.958 = 150.62.
            EXPECT_NEAR (b.x, 4.0f + (float) pc * (c + 3.0f) + c / 2.0f, 1.0e-3f);
            EXPECT_FLOAT_EQ (b.y, 4.0f + (c2.glow ? glowBand : 0.0f));
            // Pitch class over 11 runs from 0 for C to 1 for B, the two ends of the gradient; the
            // OR makes the colour opaque.
            EXPECT_EQ (b.argb, HarmonyTest::redToBlue().at ((float) pc / 11.0f) | 0xFF000000u);
            EXPECT_FLOAT_EQ (b.size, 0.6f * c);
            EXPECT_FLOAT_EQ (b.direction, up);
            EXPECT_FLOAT_EQ (b.spread, 0.5f);
            EXPECT_EQ (b.count, 8);
            EXPECT_FLOAT_EQ (b.speed, 1.0f);
            EXPECT_FLOAT_EQ (b.sizeFactor, 1.0f);
            EXPECT_FLOAT_EQ (b.lifeFactor, 1.0f);
            EXPECT_FLOAT_EQ (b.brightness, 0.8f);
            EXPECT_FLOAT_EQ (b.emissionWidth, 0.7f * c);
            EXPECT_FLOAT_EQ (b.scale, 1.0f);
            EXPECT_FLOAT_EQ (b.rate, 0.0f);
            EXPECT_FLOAT_EQ (b.drag, 1.0f);
            EXPECT_EQ (b.line, 0);
            EXPECT_EQ (b.designed, 0);
        }
    }

    // The widget's own glow switch and accent win over the look's, as in its paint.
    window.context.values().glowEnabled = false;
    widget.glowMode = 1;
    widget.setAccentOverride ("FF20C040");
    std::vector<Fx::BurstSpec> out;
    widget.effectBursts (state ({ 62 }), { 62 }, 0, out);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_FLOAT_EQ (out[0].y, 4.0f + glowBand);
    EXPECT_EQ (out[0].argb, 0xFF20C040u);
}

TEST_F (Strip, NoBurstsWhenTheCellsHaveNoRoom)
{
    ChromaticStripWidget widget (noMidiHub());
    LookContextParent window (widget);
    struct Case
    {
        int w, h;
        bool glow;
        size_t bursts;
    };
    // Width: 30 - 8 = 22 px is less than the 33 px of gaps, while 42 - 8 - 33 leaves 1 px for the
    // twelve cells, which is enough for a burst. Height: 24 - 8 = 16 px less 12 px of names leaves
    // 4 px, and with glow on the band uses those up.
    const Case cases[] {
        { 30, 80, false, 0 },  // cells of negative width
        { 41, 80, false, 0 },  // strip 33 px: zero-width cells
        { 42, 80, false, 1 },  // the first positive width
        { 200, 20, false, 0 }, // 12 px high: all label band
        { 200, 24, false, 1 },
        { 200, 24, true, 0 }, // the glow band takes the rest
    };
    for (const auto& c : cases)
    {
        widget.setSize (c.w, c.h);
        window.context.values().glowEnabled = c.glow;
        std::vector<Fx::BurstSpec> out;
        widget.effectBursts (state ({ 60 }), { 60 }, 0, out);
        EXPECT_EQ (out.size(), c.bursts) << c.w << "x" << c.h << " glow " << c.glow;
    }
}
