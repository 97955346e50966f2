/*
 * Draws stock controls through HarmoLookAndFeel into transparent ARGB images and reads single
 * pixels back, and compares its colour ids and typefaces with fixed values. The look-and-feel
 * starts with dark defaults and takes on another look when applyTheme is given a LookContext. A
 * control inside a component that provides its own context is drawn from that context; one outside
 * falls back to the look applied last. The draw methods are called directly, with the mouse state
 * passed as arguments, so no window has to be shown. Typefaces must be loaded before fonts are
 * compared, which the fixture does ahead of each test.
 */
#include "look/HarmoLookAndFeel.h"
#include "LookTestSupport.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
struct LookAndFeelTest : ::testing::Test
{
    void SetUp() override { HarmoFonts::loadEmbeddedTypefaces(); }
};

juce::Image blank (int w, int h)
{
    // The last argument clears the image to transparent, so a pixel with non-zero alpha was put
    // there by the drawing under test.
    return juce::Image (juce::Image::ARGB, w, h, true);
}

/** Columns of a row that carry any ink. */
std::pair<int, int> inkedColumns (const juce::Image& image, int y)
{
    // -1 stands for "no ink yet", so an empty row comes back as { -1, -1 }, which the separator
    // check relies on.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > 0)
        {
            // The first hit is kept while last moves on with each hit. A gap in the middle is not
            // noticed: ink at columns 10 and 13 alone also gives { 10, 13 }.
            first = first < 0 ? x : first;
            last = x;
        }
    return { first, last };
}

using LookTestSupport::sameImage;
} // namespace

TEST_F (LookAndFeelTest, ColourIdsFollowTheThemeOnlyWhenApplied)
{
    HarmoLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF1D1D21));

    LookContext light;
    light.setTheme (Theme::make (Theme::Mode::light, AccentPaint { 0xFF5B8CFF, {} }));
    // Setting a theme on a context does not reach the look-and-feel, which holds its own copy of
    // the colour ids until applyTheme runs.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF1D1D21)); // stale

    lookAndFeel.applyTheme (light);
    // Values are ARGB, alpha first. The key-down overlay is the accent 5B8CFF with alpha 0xBB, and
    // the slider's text box outline has alpha 0, so it is invisible.
    const struct
    {
        int id;
        juce::uint32 expected;
    } cases[] {
        { juce::TextEditor::backgroundColourId, 0xFFF7F7F9 },
        { juce::TextEditor::focusedOutlineColourId, 0xFF5B8CFF },
        { juce::TextButton::buttonColourId, 0xFFF7F7F9 },
        { juce::ComboBox::backgroundColourId, 0xFFFFFFFF },
        { juce::ComboBox::outlineColourId, 0x3D000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFE0E0E6 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xFF87878F },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xBB5B8CFF },
        { juce::ResizableWindow::backgroundColourId, 0xFFFFFFFF }, // from the colour scheme
    };
    for (const auto& c : cases)
    {
        // The ids are plain numbers, so the trace gives the failing one in hex.
        SCOPED_TRACE (juce::String::toHexString (c.id));
        EXPECT_EQ (lookAndFeel.findColour (c.id), juce::Colour (c.expected));
    }
}

TEST_F (LookAndFeelTest, KeyboardNoteColoursAreTheSameInBothModes)
{
    HarmoLookAndFeel lookAndFeel;
    // One look-and-feel takes both themes in turn, so the second pass also shows that switching
    // from dark to light leaves the piano keys as they were.
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        LookContext look;
        look.setTheme (Theme::make (mode, AccentPaint {}));
        lookAndFeel.applyTheme (look);
        EXPECT_EQ (lookAndFeel.findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colour (0xFFE0E0E0));
        EXPECT_EQ (lookAndFeel.findColour (juce::MidiKeyboardComponent::blackNoteColourId), juce::Colour (0xFF1A1A1A));
        EXPECT_EQ (lookAndFeel.findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId), juce::Colour (0xFF8A8A8C));
    }
}

TEST_F (LookAndFeelTest, SecondInstanceKeepsTheLoadedTypefaces)
{
    HarmoLookAndFeel first;
    // Holding the pointer keeps this typeface alive, so the comparison below cannot match a new
    // face that happens to reuse the same address.
    const auto face = HarmoFonts::sans ({}, 12.0f, 400).getTypefacePtr();
    HarmoLookAndFeel second;
    EXPECT_EQ (HarmoFonts::sans ({}, 12.0f, 400).getTypefacePtr(), face);
}

TEST_F (LookAndFeelTest, EmbeddedFamilyResolvesForFontsMadeByName)
{
    // JUCE looks up the typeface of a juce::Font through the default look-and-feel, so the shared
    // instance has to be the default before the fonts below are resolved.
    auto& lookAndFeel = HarmoLookAndFeel::instance();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);

    const auto regular = HarmoFonts::sans ({}, 14.0f, 400).getTypefacePtr();
    const auto bold = HarmoFonts::sans ({}, 14.0f, 700).getTypefacePtr();

    // What stock controls make: the default sans face, plain or bold, or the family by name.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), regular);
    EXPECT_EQ (juce::Font (14.0f, juce::Font::bold).getTypefacePtr(), bold);
    EXPECT_EQ (juce::Font ("IBM Plex Sans", 14.0f, juce::Font::plain).getTypefacePtr(), regular);
    // An italic request is expected to give the upright regular face.
    EXPECT_EQ (juce::Font ("IBM Plex Sans", 14.0f, juce::Font::italic).getTypefacePtr(), regular);
    // Here the weight is asked for by style name: "Medium" must reach the same face as weight 500.
    EXPECT_EQ (juce::Font ("IBM Plex Mono", "Medium", 14.0f).getTypefacePtr(), HarmoFonts::mono ({}, 14.0f, 500).getTypefacePtr());

    juce::Label label ("l", "text");
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefacePtr(), HarmoFonts::sans ({}, 15.0f, 500).getTypefacePtr());

    // Installed families still come from the system.
    EXPECT_EQ (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain).getTypefacePtr()->getName(), "DejaVu Sans");
}

TEST_F (LookAndFeelTest, ScrollbarThumbIsAtMostSixPixelsAndCentred)
{
    HarmoLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);

    // Expected first and last inked columns for a bar starting at x 10. A 20 px bar leaves 20 - 6
    // = 14 px, 7 on each side, so the thumb covers 17 to 22; a 4 px bar is filled from edge to
    // edge, 10 to 13.
    const struct
    {
        int width, first, last;
    } cases[] { { 4, 10, 13 }, { 6, 10, 15 }, { 20, 17, 22 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto image = blank (c.width + 20, 100); // the bar at x 10, room on both sides
        juce::Graphics g (image);
        // The thumb starts at 10 and is 60 long, so row 40 is its middle, well away from both
        // ends.
        lookAndFeel.drawScrollbar (g, bar, 10, 0, c.width, 100, true, 10, 60, false, false);
        EXPECT_EQ (inkedColumns (image, 40), std::make_pair (c.first, c.last));
        EXPECT_EQ (image.getPixelAt (c.first, 40).getAlpha(), 0x66); // resting alpha
    }

    auto hovered = blank (20, 100);
    juce::Graphics g (hovered);
    lookAndFeel.drawScrollbar (g, bar, 0, 0, 20, 100, true, 10, 60, true, false);
    // Under the mouse the alpha rises from 0x66 (102, 40 %) to 0xB2 (178, about 70 %). Column 9
    // lies inside the thumb, which covers 7 to 12 here.
    EXPECT_EQ (hovered.getPixelAt (9, 40).getAlpha(), 0xB2);
}

TEST_F (LookAndFeelTest, DisabledSwitchDrawsAtFortyPercentAndNeverBrightens)
{
    HarmoLookAndFeel lookAndFeel;
    juce::ToggleButton toggle ("Glow");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setSize (120, 25);
    toggle.setToggleState (true, juce::dontSendNotification);

    // Returns the alpha at the knob and the full colour of the track. x 8 is left of the knob's 19
    // to 32, so the track is read with no knob over it.
    const auto knobAlpha = [&] (bool highlighted)
    {
        auto image = blank (120, 25);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, toggle, highlighted, false);
        // The knob of a switch that is on sits at x 19..32, y0 + 2 .. y0 + 15 with y0 = 4.
        return std::make_pair (image.getPixelAt (25, 12).getAlpha(), image.getPixelAt (8, 12));
    };

    const auto [enabledKnob, enabledTrack] = knobAlpha (false);
    EXPECT_EQ (enabledKnob, 255);
    EXPECT_EQ (enabledTrack, juce::Colour (0xFFFF5B5B));
    EXPECT_NE (knobAlpha (true).second, enabledTrack); // brightened under the mouse

    toggle.setEnabled (false);
    const auto [disabledKnob, disabledTrack] = knobAlpha (false);
    EXPECT_EQ (disabledKnob, 163); // a 40 % knob over a 40 % track: 1 - 0.6 x 0.6
    // 40 % of 255 is 102; the knob's higher value comes from lying on top of this translucent
    // track.
    EXPECT_EQ (disabledTrack.getAlpha(), 102);
    EXPECT_EQ (knobAlpha (true).second, disabledTrack);
    // The toggle does not own its look-and-feel, so the link is dropped before the two locals are
    // destroyed.
    toggle.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, MenuItemsShowNoShortcutArrowOrTickButADot)
{
    HarmoLookAndFeel lookAndFeel;
    const juce::Rectangle<int> area (0, 0, 200, 24);

    // The flags after area are separator, active, highlighted, ticked and sub-menu, so this is an
    // enabled item without the highlight.
    const auto draw = [&] (bool ticked, bool subMenu, const juce::String& shortcut)
    {
        auto image = blank (200, 24);
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, area, false, true, false, ticked, subMenu, "Item", shortcut, nullptr, nullptr);
        return image;
    };

    const auto plain = draw (false, false, {});
    // The whole image is compared, so a single pixel of a sub-menu arrow or of the shortcut text
    // would fail this.
    EXPECT_TRUE (sameImage (plain, draw (false, true, "Ctrl+X")));

    // With h = 24 the dot is 12 wide and starts at x 182, y 6, which puts its centre at (188, 12),
    // the pixel read below.
    const auto ticked = draw (true, false, {});
    // A dot of diameter h - 12 at (w - h + 6, 6): its centre is accent, the rest unchanged.
    EXPECT_EQ (ticked.getPixelAt (200 - 24 + 6 + 6, 12), juce::Colour (0xFFFF5B5B));
    EXPECT_EQ (plain.getPixelAt (200 - 24 + 6 + 6, 12), juce::Colour (0xFF161619));

    auto separator = blank (200, 1);
    juce::Graphics g (separator);
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 1 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    // A separator leaves its row fully transparent, without even the background that an ordinary
    // item fills in.
    EXPECT_EQ (inkedColumns (separator, 0).first, -1);
}

TEST_F (LookAndFeelTest, ComboArrowGrowsWithTheInterfaceScale)
{
    HarmoLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);

    for (const float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        LookContext look;
        // The box stands in no window, so it takes its scale from the look applied here.
        look.values().uiScale = s;
        lookAndFeel.applyTheme (look);
        auto image = blank (200, 40);
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g (image);
            lookAndFeel.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box);
        }
        // The arrow's top edge row: from 200 - 16s to 200 - 8s in the arrow colour.
        const int row = (int) std::ceil ((40.0f - 5.0f * s) * 0.5f);
        // At scale 1 the row is ceil (17.5) = 18 and the arrow spans 184 to 192; at scale 2 the
        // row is 15 and it spans 168 to 184. The first sample, 188 or 176, falls in its middle and
        // the second, 182 or 164, just left of it.
        const auto arrow = juce::Colour (0xFF5A5A63);
        EXPECT_EQ (image.getPixelAt ((int) (200 - 12 * s), row), arrow);
        EXPECT_NE (image.getPixelAt ((int) (200 - 18 * s), row), arrow);
    }
    box.setLookAndFeel (nullptr);
}

/** A window whose context is the given theme, as the main window and a canvas hand theirs down. */
struct ThemedParent final : juce::Component, LookContext::Provider
{
    explicit ThemedParent (Theme::Mode mode, juce::uint32 accent)
    {
        context.setTheme (Theme::make (mode, AccentPaint { accent, {} }));
    }
    // Hands out the member itself, so a change a test makes to context shows at the next draw
    // without telling the controls.
    const LookContext& providedLookContext() const override { return context; }
    LookContext context;
};

// Two windows of one process in two themes: each stock control is drawn in the theme of the
// window it stands in, whatever the shared look-and-feel was given last; a control outside every
// window, and a menu without a target, in the one it was given.
TEST_F (LookAndFeelTest, ControlsDrawInTheThemeOfTheWindowTheyStandIn)
{
    HarmoLookAndFeel lookAndFeel; // the defaults: dark, red accent
    ThemedParent blue (Theme::Mode::light, 0xFF3366FF), green (Theme::Mode::dark, 0xFF22C55E);
    // Declared after the windows, so the toggles are destroyed first. Adding a child does not pass
    // ownership to the parent.
    juce::ToggleButton inBlue, inGreen, outside;
    blue.addAndMakeVisible (inBlue);
    green.addAndMakeVisible (inGreen);

    const auto track = [&] (juce::ToggleButton& toggle)
    {
        toggle.setSize (120, 25);
        toggle.setToggleState (true, juce::dontSendNotification);
        auto image = blank (120, 25);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, toggle, false, false);
        return image.getPixelAt (8, 12); // the track of a switch that is on: the accent
    };
    EXPECT_EQ (track (inBlue), juce::Colour (0xFF3366FF));
    EXPECT_EQ (track (inGreen), juce::Colour (0xFF22C55E));
    EXPECT_EQ (track (outside), juce::Colour (0xFFFF5B5B));

    // A menu is not a child of the window it was opened from, so the target component in its
    // options is what leads to that window's context.
    const auto menuItem = [&] (juce::Component* target)
    {
        auto image = blank (200, 24);
        juce::Graphics g (image);
        juce::PopupMenu::Item item ("Item");
        lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 24 }, false, item, juce::PopupMenu::Options().withTargetComponent (target));
        return image.getPixelAt (2, 2); // the item's background
    };
    EXPECT_EQ (menuItem (&inBlue), juce::Colour (blue.context.theme().bgSurface));
    EXPECT_EQ (menuItem (&inGreen), juce::Colour (green.context.theme().bgSurface));
    EXPECT_EQ (menuItem (nullptr), juce::Colour (LookContext::defaults().theme().bgSurface));
    // Guards the checks above: if both surfaces had the same colour, they could not tell the blue
    // window's look from the default one.
    EXPECT_NE (blue.context.theme().bgSurface, LookContext::defaults().theme().bgSurface);

    // Only what has no window of its own follows the newly applied look; the toggle in the green
    // window keeps its accent.
    lookAndFeel.applyTheme (blue.context);
    EXPECT_EQ (track (outside), juce::Colour (0xFF3366FF));
    EXPECT_EQ (track (inGreen), juce::Colour (0xFF22C55E));
    EXPECT_EQ (menuItem (nullptr), juce::Colour (blue.context.theme().bgSurface));
}

// A window whose look names an interface family writes its labels and boxes in it; the
// embedded face elsewhere, until the look-and-feel is given that look.
TEST_F (LookAndFeelTest, TextFollowsTheInterfaceFamilyOfTheWindowItStandsIn)
{
    HarmoLookAndFeel lookAndFeel;
    ThemedParent chosen (Theme::Mode::dark, 0xFFFF5B5B);
    chosen.context.values().interfaceFamily = "DejaVu Sans";
    juce::Label inside ("in", "text"), outside ("out", "text");
    chosen.addAndMakeVisible (inside);

    EXPECT_EQ (lookAndFeel.getLabelFont (inside).getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (lookAndFeel.getLabelFont (outside).getTypefaceName(), "IBM Plex Sans");
    // getPopupMenuFont takes no component, so it can only answer from the applied look.
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefaceName(), "IBM Plex Sans");

    lookAndFeel.applyTheme (chosen.context);
    EXPECT_EQ (lookAndFeel.getLabelFont (outside).getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefaceName(), "DejaVu Sans");
    chosen.removeChildComponent (&inside);
}

// The interface scale of the window a combo box stands in sizes its arrow, not the one the shared
// look-and-feel was given.
TEST_F (LookAndFeelTest, ComboArrowFollowsTheScaleOfItsWindow)
{
    HarmoLookAndFeel lookAndFeel;
    ThemedParent window (Theme::Mode::dark, 0xFFFF5B5B);
    // The look-and-feel itself keeps its default look, so a doubled arrow can only come from this
    // window.
    window.context.values().uiScale = 2.0f;
    juce::ComboBox box;
    window.addAndMakeVisible (box);
    box.setSize (200, 40);
    box.setLookAndFeel (&lookAndFeel);

    auto image = blank (200, 40);
    {
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box);
    }
    // The row is 15. x 176 lies inside the scale 2 arrow (168 to 184) but would miss the scale 1
    // arrow (184 to 192).
    const int row = (int) std::ceil ((40.0f - 5.0f * 2.0f) * 0.5f);
    EXPECT_EQ (image.getPixelAt (200 - 24, row), juce::Colour (0xFF5A5A63));
    // 28 is a 14 px font doubled by the window's scale.
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), HarmoFonts::sans ({}, 28.0f, 500).getHeight());
    box.setLookAndFeel (nullptr);
}
