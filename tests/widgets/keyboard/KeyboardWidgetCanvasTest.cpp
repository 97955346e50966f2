// Keyboard widgets on a real canvas built by a factory like the main window's: layouts saved and
// loaded, damaged layouts, and screenshots of keyboards and their settings page for a person.

#include "KeyboardWidgetTestSupport.h"

#include "base/SafeXml.h"
#include "canvas/WidgetInspector.h"
#include "look/HarmoLookAndFeel.h"
#include "support/LookContextParent.h"
#include "support/TestPaths.h"
#include "support/TextMutator.h"
#include "widgets/BuiltInWidgetTypes.h"

#include <cmath>

using KeyboardTest::element;

namespace
{
// Builds a 12 by 8 layout holding two keyboards, one above the other. The first sets a wide spread
// of kb attributes to check that each survives loading; the second sets only kbLow. The order
// matters, because the tests read frame 0 as the full keyboard and frame 1 as the sparse one.
juce::String seedLayout()
{
    juce::XmlElement layout ("TonariumLayout");
    layout.setAttribute ("cols", 12);
    layout.setAttribute ("rows", 8);
    // Each keyboard spans the full width and two rows, so gy 0 and gy 2 do not overlap. The
    // returned element stays owned by the layout.
    const auto add = [&] (float gy)
    {
        auto* w = layout.createNewChildElement ("Widget");
        w->setAttribute ("type", "keyboard");
        w->setAttribute ("gx", 0);
        w->setAttribute ("gy", gy);
        w->setAttribute ("gw", 12);
        w->setAttribute ("gh", 2);
        return w;
    };
    auto* full = add (0);
    const std::pair<const char*, const char*> attributes[] {
        { "kbLow", "36" }, { "kbHigh", "96" }, { "kbStyle", "Neon" }, { "kbKeyColor", "3" }, { "kbShowSustain", "1" }, { "kbShowNoteNames", "1" }, { "kbNoteLabelMode", "1" }, { "kbLabelPlacement", "0" }, { "kbShowOctaves", "0" }, { "kbKeyEdge", "0.5" }, { "kbSustainFade", "1" }, { "kbBendGlide", "1" }, { "kbBendRange", "12" }, { "kbBendMode", "1" }, { "kbWheelStrips", "1" }
    };
    for (const auto& [name, value] : attributes)
        full->setAttribute (name, value);
    add (2)->setAttribute ("kbLow", "21"); // an old keyboard: everything else missing
    return layout.toString();
}

// The ASSERT macros only leave this helper, not the calling test. A bad widget is recorded as a
// failure and the caller's loop goes on.
void expectSettingsInRange (const KeyboardWidget& w)
{
    ASSERT_GE (w.kbLow, 0);
    // The low end stops at 126 so that a higher kbHigh still fits at or below 127.
    ASSERT_LE (w.kbLow, 126);
    ASSERT_GT (w.kbHigh, w.kbLow);
    ASSERT_LE (w.kbHigh, 127);
    // The inner keyboard must have received the clamped range, not the raw numbers from the
    // layout.
    ASSERT_EQ (w.keyboard.getRangeStart(), w.kbLow);
    ASSERT_EQ (w.keyboard.getRangeEnd(), w.kbHigh);
    ASSERT_GE (w.kbKeyColor, -1);
    ASSERT_LE (w.kbKeyColor, 7);
    ASSERT_GE (w.kbNoteLabelMode, 0);
    ASSERT_LE (w.kbNoteLabelMode, 2);
    ASSERT_TRUE (w.kbLabelPlacement == 0 || w.kbLabelPlacement == 1);
    ASSERT_TRUE (w.kbBendMode == 0 || w.kbBendMode == 1);
    ASSERT_GE (w.kbBendRange, 1);
    ASSERT_LE (w.kbBendRange, 48);
    // Infinity and NaN must not get through either. The value is streamed because a failed boolean
    // check alone would not show it.
    ASSERT_TRUE (std::isfinite (w.kbKeyEdge) && w.kbKeyEdge >= 0.0f && w.kbKeyEdge <= 1.0f) << w.kbKeyEdge;
    ASSERT_GE (w.headerHeight(), 0);
    // The limit is the widget's height, but never below 44. A widget 30 high may still report a
    // header of 44, one 200 high may report up to 200.
    ASSERT_LE (w.headerHeight(), std::max (44, w.getHeight()));
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/widgets");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name + ".png");
    // A JUCE file stream opens an existing file at its end, so without the deletion a second run
    // would append its picture to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, out));
}

/** The component over the window's background, as it stands in the application. */
juce::Image onBackground (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // The fill has to come before the snapshot, which may have transparent parts that would
    // otherwise stay transparent in the picture.
    g.fillAll (juce::Colour (LookContext::of (c).theme().bgBase));
    g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), 0, 0);
    return image;
}

// Goes into the file names, so that the dark and the light picture do not overwrite each other.
const char* modeName (Theme::Mode mode)
{
    return mode == Theme::Mode::dark ? "dark" : "light";
}
} // namespace

// Loads the seed, saves it through a second canvas and compares what both keyboards write, then
// checks that a note on the shared keys reaches a widget built by the factory.
TEST (KeyboardWidgetCanvas, TheFactoryBuildsKeyboardsThatSaveAndLoadTheirSettings)
{
    KeyboardRig rig;
    WidgetCanvas canvas (rig.factory(), builtInWidgetTypes());
    canvas.setSize (1200, 800);
    canvas.applyLayoutXml (*SafeXml::parse (seedLayout()), false);
    ASSERT_EQ (canvas.frames.size(), 2u);

    auto* full = dynamic_cast<KeyboardWidget*> (canvas.frames[0]->widget.get());
    auto* old = dynamic_cast<KeyboardWidget*> (canvas.frames[1]->widget.get());
    // A cast gives null when the factory built another type, so this has to stop the test before
    // the pointers are used.
    ASSERT_TRUE (full != nullptr && old != nullptr);
    EXPECT_EQ (full->kbLow, 36);
    EXPECT_EQ (full->keyboard.style.kind, KeyboardStyle::kNeon);
    EXPECT_EQ (full->kbBendRange, 12);
    EXPECT_TRUE (full->kbWheelStrips);
    EXPECT_TRUE (old->kbShowSustain) << "a keyboard saved before the pill existed shows it";
    // With kbHigh missing, the range runs from 21 to 108, which is 88 keys.
    EXPECT_EQ (old->kbHigh, 108);

    WidgetCanvas again (rig.factory());
    again.setSize (1200, 800);
    again.applyLayoutXml (*canvas.buildLayoutXml (false), false);
    auto* reread = dynamic_cast<KeyboardWidget*> (again.frames[0]->widget.get());
    ASSERT_NE (reread, nullptr);
    // Comparing the written attributes covers all saved settings at once, so a new one is checked
    // without another line here. Passing false makes the attribute order count as well.
    juce::XmlElement a ("Widget"), b ("Widget");
    full->writeSettings (a);
    reread->writeSettings (b);
    EXPECT_TRUE (a.isEquivalentTo (&b, false)) << b.toString();

    // The keyboard plays into the rig's shared state.
    rig.keys.noteOn (1, 62, 1.0f);
    // The note so far exists only in the rig's keys; the frame pushed here is what brings it to
    // the widgets.
    canvas.pushAudioFrame();
    EXPECT_TRUE (old->keyboard.noteIsDown (62));
}

// Layouts are files users share: damaged kb* attributes load clamped and the widgets keep working.
TEST (KeyboardWidgetCanvas, MutatedLayoutsLoadTheKeyboardSettingsClamped)
{
    KeyboardRig rig;
    WidgetCanvas canvas (rig.factory(), builtInWidgetTypes());
    canvas.setSize (1200, 800);
    const auto seed = seedLayout();
    // The characters mix digits, signs, markup and the letters of inf and nan, so damage can hit
    // numbers, names and the XML itself.
    TextMutator mutator ("0123456789-+.e\"<>/= xnaifkbLowHighStyleKeyColorEdgeBendRangeModeinfnan", 20261213);

    for (int round = 0; round < 300; ++round)
    {
        // Each round starts from the intact seed, so damage does not pile up until nothing parses
        // any more.
        const auto text = mutator.mutate (seed, 10);
        SCOPED_TRACE (text);
        // Text that is no longer XML is not applied. The canvas then keeps the frames of an
        // earlier round, and those are checked again.
        if (const auto layout = SafeXml::parse (text))
            canvas.applyLayoutXml (*layout, false);

        const auto state = HarmonyTest::state ({ 48, 60, 64, 67 });
        for (auto* frame : canvas.frames)
        {
            auto* keyboard = dynamic_cast<KeyboardWidget*> (frame->widget.get());
            // A damaged type attribute can leave a frame without a keyboard, which is no failure
            // here.
            if (keyboard == nullptr)
                continue;
            expectSettingsInRange (*keyboard);
            keyboard->setMusicState (state);
            // The lowest pitch bend together with the highest controller value, to drive the bend
            // code at its limits with whatever range was loaded.
            keyboard->setWheels (-8192, 127);
            keyboard->audioTick();
        }
        canvas.pushAudioFrame();
    }
}

// A 61-key keyboard with labels above, the pill and the wheel strips, a Neon one and a Grand one,
// on one canvas while a chord sounds and the wheel is bent.
TEST (KeyboardWidgetCanvas, ScreenshotOfThreeKeyboardsDarkAndLight)
{
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        const auto accent = AccentPaint::fromString ("0.0000:FFFF5B5B,0.5000:FFEAB308,1.0000:FF22C55E", {});
        LookContext look; // as the window hands its own to the canvas
        look.setTheme (Theme::make (mode, accent));
        // The look and feel is one shared instance, so it must be given this round's theme before
        // anything is painted.
        HarmoLookAndFeel::instance().applyTheme (look);
        KeyboardRig rig;
        rig.sustain = true;
        WidgetCanvas canvas (rig.factory(), builtInWidgetTypes());
        canvas.setLookContext (look);
        canvas.gutter = 8;
        canvas.setSize (1200, 720);
        // The heights 2.5, 2.5 and 3 stack without a gap: the keyboards start at rows 0, 2.5 and
        // 5.
        auto* labelled = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 0, 0, 12, 2.5f, {}));
        auto* neon = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 0, 2.5f, 12, 2.5f, {}));
        auto* grand = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 0, 5, 12, 3, {}));
        ASSERT_TRUE (labelled != nullptr && neon != nullptr && grand != nullptr);

        labelled->readSettings (element ({ { "kbLow", "36" }, { "kbHigh", "96" }, { "kbShowSustain", "1" }, { "kbWheelStrips", "1" }, { "kbNoteLabelMode", "0" } }));
        neon->readSettings (element ({ { "kbLow", "36" }, { "kbHigh", "96" }, { "kbStyle", "Neon" }, { "kbShowSustain", "0" }, { "kbNoteLabelMode", "1" } }));
        grand->readSettings (element ({ { "kbStyle", "Grand" }, { "kbShowSustain", "0" }, { "kbBendGlide", "1" }, { "kbWheelStrips", "1" }, { "kbShowNoteNames", "0" } }));
        canvas.relayout();

        // E minor 7 with an upward bend of a semitone, played on the shared keys.
        for (const int note : { 28, 55, 59, 62, 64 })
            rig.keys.noteOn (1, note, 0.9f);
        const auto state = HarmonyTest::state ({ 28, 55, 59, 62, 64 });
        for (auto* w : { labelled, neon, grand })
        {
            w->setMusicState (state);
            // 4096 is half of the upward travel of 8192, so a bend range of two semitones gives
            // the one semitone checked below.
            w->setWheels (4096, 90);
            w->audioTick();
        }
        EXPECT_EQ (labelled->labelsAbove().size(), 4u) << "E1 lies below the 61 keys";
        EXPECT_NEAR (grand->keyboard.bendSemitones, 1.0f, 1e-3f);

        savePng (onBackground (canvas), juce::String ("keyboard-canvas-") + modeName (mode));
    }
}

TEST (KeyboardWidgetCanvas, ScreenshotOfTheInspectorWithTheKeyboardPage)
{
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        LookContextParent window; // the inspector stands in the window and paints in its look
        window.context.setTheme (Theme::make (mode, HarmonyTest::solid (0xFF3FB5FF)));
        HarmoLookAndFeel::instance().applyTheme (window.context);
        KeyboardRig rig;
        auto widget = rig.make();
        widget->setSize (900, 160);
        widget->readSettings (element ({ { "kbLow", "36" }, { "kbHigh", "96" }, { "kbBendGlide", "1" }, { "kbKeyEdge", "0.35" } }));
        FakeMidiPorts noDevices;
        WidgetInspector inspector (noDevices);
        window.addChildComponent (inspector);
        inspector.setLookAndFeel (&HarmoLookAndFeel::instance());
        inspector.show ("Keyboard", {}, widget->createSettingsEditor ([] {}), widget.get());
        // The height is asked for after show, once the page is in place, and is at least 400.
        inspector.setSize (320, std::max (400, inspector.preferredHeight()));

        savePng (onBackground (inspector), juce::String ("keyboard-inspector-") + modeName (mode));
        // Lets go of the shared look and feel before the inspector is destroyed at the end of the
        // round.
        inspector.setLookAndFeel (nullptr);
    }
}
