// The harmony widgets on a real canvas: their settings coming back from damaged layout files,
// and one canvas of all four rendered for a person to look at.

#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"
#include "widgets/harmony/KeyBadgeWidget.h"
#include "widgets/harmony/NotePillsWidget.h"

#include "HarmonyTestSupport.h"

#include "base/SafeXml.h"
#include "canvas/WidgetCanvas.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "support/TestPaths.h"
#include "support/TextMutator.h"
#include "widgets/BuiltInWidgetTypes.h"

namespace
{
// Gives the canvas makeHarmonyWidget, which returns null for a type name outside the four harmony
// types. A mutated layout can ask for such a name.
WidgetCanvas::WidgetFactory harmonyFactory()
{
    return [] (const juce::String& type)
    { return makeHarmonyWidget (type); };
}

/** A layout with one of each widget, every setting of its own present, and an old circle that
    knows only "cofSharps". */
juce::String harmonySeedLayout()
{
    juce::XmlElement layout ("TonariumLayout");
    layout.setAttribute ("cols", 12);
    layout.setAttribute ("rows", 8);
    // The new element belongs to the layout tree. Its pointer is returned so that a caller can add
    // the widget's own attributes after the placement, which is in cells of the 12 by 8 grid.
    const auto add = [&] (const char* type, float gx, float gy, float gw, float gh)
    {
        auto* w = layout.createNewChildElement ("Widget");
        w->setAttribute ("type", type);
        w->setAttribute ("gx", gx);
        w->setAttribute ("gy", gy);
        w->setAttribute ("gw", gw);
        w->setAttribute ("gh", gh);
        return w;
    };
    // The tests find widgets by their index in canvas.frames, which follows the order of these
    // calls: 0 the circle, 1 the old circle, 2 the pills, 3 the strip, 4 the badge. Inserting or
    // moving a call shifts those indices.
    auto* circle = add ("circleOfFifths", 0, 0, 4, 4);
    circle->setAttribute ("cofHighlightRoot", 1);
    circle->setAttribute ("cofAccidentals", -1);
    // With no cofAccidentals to supply the value, cofSharps 1 alone has to load as cofAccidentals
    // 1.
    add ("circleOfFifths", 4, 0, 4, 4)->setAttribute ("cofSharps", 1);
    auto* pills = add ("notePills", 0, 4, 8, 1);
    pills->setAttribute ("notePillsAlign", 2);
    pills->setAttribute ("notePillsLabel", 1);
    add ("chromaticStrip", 0, 5, 8, 1);
    add ("keyBadge", 8, 0, 2, 1)->setAttribute ("noteNames", 1);
    return layout.toString();
}

// Picks the checks by each widget's actual type; a strip or badge matches neither cast and is
// passed over. A failing ASSERT returns from this function only, so it must return void, and the
// calling test carries on with its next step.
void expectSettingsInRange (const WidgetCanvas& canvas)
{
    for (auto* frame : canvas.frames)
    {
        if (auto* circle = dynamic_cast<CircleOfFifthsWidget*> (frame->widget.get()))
        {
            ASSERT_GE (circle->cofAccidentals, -1);
            ASSERT_LE (circle->cofAccidentals, 1);
            // The setting and the chart that paints it hold separate copies. A value that reached
            // only one of them would still be in range, so they are compared as well.
            ASSERT_EQ (circle->chart.highlightRoot, circle->cofHighlightRoot);
            // At -1 the setting does not fix the chart's spelling, so only 0 (sharps false) and 1
            // (sharps true) can be compared.
            if (circle->cofAccidentals >= 0)
            {
                ASSERT_EQ (circle->chart.sharps, circle->cofAccidentals == 1);
            }
        }
        if (auto* pills = dynamic_cast<NotePillsWidget*> (frame->widget.get()))
        {
            ASSERT_GE (pills->notePillsAlign, 0);
            ASSERT_LE (pills->notePillsAlign, 2);
            ASSERT_EQ (pills->row.alignment, pills->notePillsAlign);
            ASSERT_GE (pills->notePillsLabel, 0);
            ASSERT_LE (pills->notePillsLabel, 2);
        }
    }
}
} // namespace

TEST (HarmonyLayout, TheSeedLayoutLoadsEverySetting)
{
    WidgetCanvas canvas (harmonyFactory(), builtInWidgetTypes());
    canvas.setSize (1200, 800);
    canvas.applyLayoutXml (*SafeXml::parse (harmonySeedLayout()), false);
    ASSERT_EQ (canvas.frames.size(), 5);

    auto* circle = dynamic_cast<CircleOfFifthsWidget*> (canvas.frames[0]->widget.get());
    auto* oldCircle = dynamic_cast<CircleOfFifthsWidget*> (canvas.frames[1]->widget.get());
    auto* pills = dynamic_cast<NotePillsWidget*> (canvas.frames[2]->widget.get());
    auto* badge = dynamic_cast<KeyBadgeWidget*> (canvas.frames[4]->widget.get());
    // Checked before the first dereference, since a frame of another type makes its cast null.
    // Index 3, the strip, is left out because the seed gives it no setting of its own.
    ASSERT_TRUE (circle != nullptr && oldCircle != nullptr && pills != nullptr && badge != nullptr);
    EXPECT_TRUE (circle->cofHighlightRoot);
    EXPECT_EQ (circle->cofAccidentals, -1);
    EXPECT_EQ (oldCircle->cofAccidentals, 1);
    EXPECT_TRUE (oldCircle->chart.sharps);
    EXPECT_EQ (pills->notePillsAlign, 2);
    EXPECT_EQ (pills->notePillsLabel, 1);
    // No music state has been set on this canvas, so the badge still shows its text for no key or
    // chord.
    EXPECT_EQ (badge->badge.text, "--");

    // Saved and loaded again, nothing changes (the old circle now writes the new attribute).
    const auto saved = canvas.buildLayoutXml (false);
    // A second canvas starts without widgets, so what it reports can only come from the saved XML.
    WidgetCanvas again (harmonyFactory());
    again.setSize (1200, 800);
    again.applyLayoutXml (*saved, false);
    auto* reread = dynamic_cast<CircleOfFifthsWidget*> (again.frames[1]->widget.get());
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->cofAccidentals, 1);
    EXPECT_EQ (dynamic_cast<NotePillsWidget*> (again.frames[2]->widget.get())->notePillsLabel, 1);
}

// Layouts are files the user keeps: damaged settings load clamped, never crash a widget.
TEST (HarmonyLayout, MutatedLayoutsLoadTheWidgetsSettingsClamped)
{
    // One canvas serves all 300 rounds, so each layout that parses is applied over whatever the
    // round before it left behind.
    WidgetCanvas canvas (harmonyFactory(), builtInWidgetTypes());
    canvas.setSize (1200, 800);
    const auto seed = harmonySeedLayout();
    // The alphabet mixes digits, signs, XML punctuation and letters from the setting names, so
    // edits can hit the values, the attribute names and the markup itself.
    TextMutator mutator ("0123456789-+.e\"<>/= xcofSharpsAccidentalsHighlightRootnotePillsAlignLabel", 20261231);

    for (int round = 0; round < 300; ++round)
    {
        const auto text = mutator.mutate (seed, 10);
        // Prints the mutated text with any failure in this round, which is what is needed to
        // replay it.
        SCOPED_TRACE (text);
        // Text that no longer parses gives null and leaves the canvas as it was; the checks below
        // then run on the widgets of the last layout that loaded.
        if (const auto layout = SafeXml::parse (text))
            canvas.applyLayoutXml (*layout, false);
        expectSettingsInRange (canvas);

        // The loaded widgets still take music and requests.
        const auto state = HarmonyTest::state ({ 52, 60, 67, 71 });
        std::vector<Fx::BurstSpec> bursts;
        for (auto* frame : canvas.frames)
        {
            frame->widget->setMusicState (state);
            // The style index stays below kParticleStyles and moves on by one each round. Nothing
            // is asserted about the bursts; the calls only have to return.
            frame->widget->effectBursts (state, state.notes, round % Fx::kParticleStyles, bursts);
            frame->widget->effectSustain (state, round % Fx::kParticleStyles, bursts);
        }
    }
}

// All four on one canvas while C major 7 over E sounds: the circle highlights its root in sharps,
// the pills show degrees, glow on. Kept in test-output/widgets for a person to look at.
TEST (HarmonyLayout, ScreenshotOfAllFourOnACanvasDarkAndLight)
{
    auto& lookAndFeel = HarmoLookAndFeel::instance();
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/widgets");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        const auto accent = AccentPaint::fromString ("0.0000:FFFF5B5B,0.5000:FFEAB308,1.0000:FF22C55E", {});
        // Declared before the canvas, so it is destroyed after the canvas that was handed it.
        LookContext look; // as the window hands its own to the canvas
        look.setTheme (Theme::make (mode, accent));
        lookAndFeel.applyTheme (look);
        WidgetCanvas canvas (harmonyFactory(), builtInWidgetTypes());
        canvas.setLookContext (look);
        canvas.gutter = 8;
        canvas.setSize (960, 640);
        auto* circle = dynamic_cast<CircleOfFifthsWidget*> (canvas.addWidget ("circleOfFifths", 0, 0, 6, 6, {}));
        auto* badge = canvas.addWidget ("keyBadge", 6, 0, 3, 2, {});
        auto* pills = dynamic_cast<NotePillsWidget*> (canvas.addWidget ("notePills", 6, 2, 6, 2, {}));
        auto* strip = canvas.addWidget ("chromaticStrip", 6, 4, 6, 2, {});
        ASSERT_TRUE (circle != nullptr && badge != nullptr && pills != nullptr && strip != nullptr);
        canvas.relayout();

        // One element serves both widgets because their attribute names do not overlap. It has no
        // notePillsAlign, so the pills keep their current alignment.
        juce::XmlElement settings ("Widget");
        settings.setAttribute ("cofHighlightRoot", 1);
        settings.setAttribute ("cofAccidentals", 1);
        settings.setAttribute ("notePillsLabel", 1);
        circle->readSettings (settings);
        pills->readSettings (settings);

        const auto state = HarmonyTest::state ({ 52, 60, 67, 71 });
        for (auto* frame : canvas.frames)
            frame->widget->setMusicState (state);

        // The root is not the lowest note: the bass is E (52 % 12 = 4), while the chord's root is
        // C (60 % 12 = 0).
        EXPECT_EQ (circle->chart.rootPc, 0);
        EXPECT_TRUE (circle->chart.sharps);
        EXPECT_EQ (dynamic_cast<KeyBadgeWidget*> (badge)->badge.text, "C");
        // Pills follow the notes from the bass up, while degrees count from the root: E, C, G, B
        // over C read III, I, V, VII.
        EXPECT_EQ (pills->row.labels, (std::vector<juce::String> { "III", "I", "V", "VII" }));

        // Over the window's background, as the canvas stands in the application.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        {
            // The inner scope ends the Graphics, and with it the drawing, before the image is
            // encoded.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (look.theme().bgBase));
            g.drawImageAt (canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f), 0, 0);
        }
        const auto file = folder.getChildFile (juce::String ("harmony-canvas-") + (mode == Theme::Mode::dark ? "dark" : "light") + ".png");
        // FileOutputStream writes on from the end of an existing file, so the picture of an
        // earlier run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (image, out));
    }
}
