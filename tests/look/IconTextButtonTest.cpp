/*
 * Checks how an IconTextButton measures itself, picks its content colour, paints its face and
 * icon, and shortens its caption. Each button is added to the fixture's parent, whose context
 * supplies the theme and interface scale; changing that context changes what the button reports
 * next, without rebuilding it. Painting goes straight into a transparent image with hover and
 * press passed as flags, and single pixels are then compared. A button needs a size before it is
 * painted, as the image takes its size from the button.
 */
#include "LookTestSupport.h"
#include "support/LookContextParent.h"

#include "look/HarmoFonts.h"
#include "look/IconTextButton.h"

#include <gtest/gtest.h>

using LookTestSupport::near;
using LookTestSupport::render;

namespace
{
/** Each button is placed in `look`, whose theme and scale it paints and measures with. */
struct IconTextButtonTest : ::testing::Test
{
    void SetUp() override
    {
        HarmoFonts::loadEmbeddedTypefaces();
        // Starts each test in dark with the default accent, which the literal colours further down
        // depend on.
        setTheme (Theme::Mode::dark, AccentPaint {});
    }

    void setTheme (Theme::Mode mode, const AccentPaint& accent) { look.context.setTheme (Theme::make (mode, accent)); }
    const Theme& theme() const { return look.context.theme(); }

    // A fixture member, so it outlives the buttons that tests create as locals and add to it.
    LookContextParent look;
};

juce::Image paintButton (IconTextButton& b, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    b.paintButton (g, highlighted, down);
    return image;
}
} // namespace

TEST_F (IconTextButtonTest, IdealWidthAddsEachPartToTheStyleAllowance)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        look.context.values().uiScale = scale;
        // A new button for each scale, so the style, drop-down and dot of the last pass do not
        // carry over.
        IconTextButton b;
        look.addChildComponent (b);
        b.icon = IconTextButton::add;
        b.style = IconTextButton::faceplate;
        EXPECT_EQ (b.getIdealWidth(), juce::roundToInt (28 * scale)); // 16s + a 12s icon, no text

        b.style = IconTextButton::outline;
        EXPECT_EQ (b.getIdealWidth(), juce::roundToInt (38 * scale)); // 26s + icon
        b.style = IconTextButton::filled;
        EXPECT_EQ (b.getIdealWidth(), juce::roundToInt (38 * scale));

        b.dropDown = true;
        // The drop-down mark adds 13s: 38 + 13 = 51. The dot below adds another 14s, which makes
        // 65.
        EXPECT_EQ (b.getIdealWidth(), juce::roundToInt (51 * scale));
        b.dotColour = 0x00FFFFFF; // transparent but non-zero: still a dot
        EXPECT_EQ (b.getIdealWidth(), juce::roundToInt (65 * scale));
    }
}

TEST_F (IconTextButtonTest, TextIsMeasuredInTheFontOfTheScaleItIsShownAt)
{
    IconTextButton b ("Remove stop");
    look.addChildComponent (b);
    const int atOne = b.getIdealWidth();
    look.context.values().uiScale = 2.0f;
    const int atTwo = b.getIdealWidth();
    // Glyph widths and rounding need not double exactly, hence the tolerance of 4.
    EXPECT_NEAR (atTwo, 2 * atOne, 4) << "the sides and the text both double";
}

TEST_F (IconTextButtonTest, IdealWidthWithTextFollowsTheStyleAndIcon)
{
    IconTextButton b ("Remove stop");
    look.addChildComponent (b);
    b.style = IconTextButton::outline;
    // The text width depends on the font, so the checks that follow compare with this measured
    // width instead of a fixed number.
    const int textOnly = b.getIdealWidth();
    EXPECT_GT (textOnly, 26 + 60);

    b.style = IconTextButton::faceplate;
    // With text the faceplate is 6 narrower than the outline, while with an icon alone it is 10
    // narrower (28 against 38).
    EXPECT_EQ (b.getIdealWidth(), textOnly - 6);
    b.style = IconTextButton::accentOutline;
    EXPECT_EQ (b.getIdealWidth(), textOnly);

    b.icon = IconTextButton::trash; // icon and the gap after it
    // 12 for the icon and 8 for the gap.
    EXPECT_EQ (b.getIdealWidth(), textOnly + 20);
    // Numbers that match no icon still reserve the same 20 px, so the width does not depend on
    // whether the icon can be drawn.
    for (const int outOfRange : { 25, -1, 1 })
    {
        b.icon = outOfRange;
        EXPECT_EQ (b.getIdealWidth(), textOnly + 20) << outOfRange;
    }

    b.iconOnly = true;
    b.style = IconTextButton::faceplate;
    EXPECT_EQ (b.getIdealWidth(), 16 + 12);

    // A change of font would alter the width if the hidden text were still measured.
    b.monoFont = true; // the text is not measured at all
    EXPECT_EQ (b.getIdealWidth(), 16 + 12);
}

TEST_F (IconTextButtonTest, ContentColourFollowsStyleAccentAndState)
{
    IconTextButton b ("Save");
    look.addChildComponent (b);
    b.style = IconTextButton::filled;
    EXPECT_EQ (b.contentColour(), juce::Colours::white); // default accent: brightness about 0.58

    struct Case
    {
        juce::uint32 accent, expected;
    };
    // Bright accents get dark content and dim ones white. Each of these accents has a channel at
    // 0xFF, so plain HSB brightness would be 1 for all four; yellow and blue are told apart by
    // perceived brightness, about 0.97 against 0.26.
    const Case cases[] = {
        { 0xFFFFFFFF, 0xFF16161A }, { 0xFFFF5B5B, 0xFFFFFFFF }, { 0xFFFFFF00, 0xFF16161A }, { 0xFF0000FF, 0xFFFFFFFF }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.accent).toStdString());
        setTheme (Theme::Mode::dark, AccentPaint { c.accent, {} });
        EXPECT_EQ (b.contentColour().getARGB(), c.expected);
    }

    setTheme (Theme::Mode::light, AccentPaint {});
    b.style = IconTextButton::faceplate;
    EXPECT_EQ (b.contentColour().getARGB(), theme().textPrimary);
    // Without text the faceplate switches from the text colour to the softer icon colour.
    b.iconOnly = true;
    EXPECT_EQ (b.contentColour().getARGB(), theme().chromeIcon);
    b.style = IconTextButton::accentOutline;
    EXPECT_EQ (b.contentColour().getARGB(), theme().accent);
    b.style = IconTextButton::outline;
    EXPECT_EQ (b.contentColour().getARGB(), theme().textSecondary);

    b.setEnabled (false);
    // Disabling keeps the style's colour and lowers its alpha to 0x66, which is 40 %.
    EXPECT_EQ (b.contentColour(), juce::Colour (theme().textSecondary).withAlpha ((juce::uint8) 0x66));
}

TEST_F (IconTextButtonTest, FilledFaceDarkensWhenDownAndIgnoresHoverWhenDisabled)
{
    IconTextButton b;
    look.addChildComponent (b);
    b.style = IconTextButton::filled;
    // No text and no icon is set, so (5, 5) shows nothing but the face.
    b.setSize (60, 28);
    const juce::Colour accent (theme().accent); // FF5B5B
    EXPECT_TRUE (near (paintButton (b, false, false).getPixelAt (5, 5), accent, 1));
    // Pressing scales the channels by about 0.89: 255 becomes 227 (0xE3) and 91 becomes 81 (0x51).
    // Hovering lightens instead; red is already full, so only green and blue rise, from 0x5B to
    // 0x67.
    EXPECT_TRUE (near (paintButton (b, false, true).getPixelAt (5, 5), juce::Colour (0xFFE35151), 1));
    EXPECT_TRUE (near (paintButton (b, true, false).getPixelAt (5, 5), juce::Colour (0xFFFF6767), 1));

    b.setEnabled (false);
    const auto normal = paintButton (b, false, false);
    EXPECT_TRUE (LookTestSupport::sameImage (normal, paintButton (b, true, false)));
    EXPECT_NEAR (normal.getPixelAt (5, 5).getAlpha(), 0x66, 1);
}

TEST_F (IconTextButtonTest, OutlineFacesShadeOnHoverAndPress)
{
    IconTextButton b;
    look.addChildComponent (b);
    b.setSize (60, 28);
    // (30, 14) is the centre of the face: empty at rest, half opaque under the mouse and nearly
    // solid when pressed.
    EXPECT_EQ (paintButton (b, false, false).getPixelAt (30, 14).getAlpha(), 0);
    EXPECT_NEAR (paintButton (b, true, false).getPixelAt (30, 14).getAlpha(), 0x80, 1);
    EXPECT_NEAR (paintButton (b, false, true).getPixelAt (30, 14).getAlpha(), 0xE6, 1);
    // Row 0 holds the outline. The border is very translucent, and reading such a pixel back from
    // premultiplied storage loses precision, hence the wider tolerance of 8.
    EXPECT_TRUE (near (paintButton (b, false, false).getPixelAt (30, 0), juce::Colour (theme().border), 8));
    b.style = IconTextButton::accentOutline;
    EXPECT_TRUE (near (paintButton (b, false, false).getPixelAt (30, 0), juce::Colour (theme().accent), 8));
}

TEST_F (IconTextButtonTest, OutOfRangeIconDrawsNothingButKeepsItsSpace)
{
    IconTextButton b;
    look.addChildComponent (b);
    b.iconOnly = true;
    b.setSize (40, 30);
    // The face without an icon is the reference for the images below.
    const auto face = paintButton (b, false, false);
    for (const int icon : { 25, -1, 1, 19 })
    {
        b.icon = icon;
        EXPECT_TRUE (LookTestSupport::sameImage (paintButton (b, false, false), face)) << icon;
    }
    // The counter-check: a real icon does change the image, so the equal images above mean
    // something.
    b.icon = IconTextButton::add;
    EXPECT_FALSE (LookTestSupport::sameImage (paintButton (b, false, false), face));
}

TEST_F (IconTextButtonTest, GrabIconStaysInTheAccentWhenDisabled)
{
    IconTextButton b;
    look.addChildComponent (b);
    b.iconOnly = true;
    b.icon = IconTextButton::grab;
    b.setSize (40, 30);
    b.setEnabled (false);
    // Icon box at x 14..26, y 9..21: the shaft runs down x = 20.
    const auto image = paintButton (b, false, false);
    const auto shaft = image.getPixelAt (20, 14);

    // Colour and opacity are checked apart: alpha is forced to full here, then tested on its own
    // below.
    EXPECT_TRUE (near (shaft.withAlpha ((juce::uint8) 0xFF), juce::Colour (theme().accent), 3))
        << shaft.toDisplayString (true);
    EXPECT_GT (shaft.getAlpha(), 0xC0);

    b.icon = IconTextButton::add; // an ordinary icon is dimmed
    // (16, 15) lies on the plus's horizontal bar. The limit 0x70 is just above the disabled alpha
    // of 0x66.
    EXPECT_LT (paintButton (b, false, false).getPixelAt (16, 15).getAlpha(), 0x70);
}

TEST_F (IconTextButtonTest, ContentGroupIsCentredAndALongCaptionIsShortenedToFit)
{
    IconTextButton b ("A rather long caption");
    look.addChildComponent (b);
    b.icon = IconTextButton::add;
    b.setSize (b.getIdealWidth(), 28);
    EXPECT_EQ (b.drawnCaption(), b.getButtonText()) << "at its ideal width the whole text";
    EXPECT_EQ (b.getTooltip(), juce::String()) << "nothing hidden, nothing to tell";
    const auto fits = paintButton (b, false, false);
    // Ink of the icon starts 13 px in (half the allowance, minus the plus's half-pixel spread).
    int first = -1;
    // Starts at 1 to skip the outline in column 0; the 0x40 threshold ignores faint, smoothed
    // edges.
    for (int x = 1; x < fits.getWidth() && first < 0; ++x)
        if (fits.getPixelAt (x, 14).getAlpha() > 0x40)
            first = x;
    EXPECT_NEAR (first, 13, 1);

    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    struct Case
    {
        int width;
        const char* caption; // as drawn
    };
    // One pixel under the ideal width must already shorten the caption. nullptr means a shortened
    // text whose exact letters depend on the font; the empty string means no caption at all.
    const Case cases[] { { b.getIdealWidth() - 1, nullptr }, { 120, nullptr }, { 90, nullptr }, { 50, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        b.setSize (c.width, 28);
        const auto drawn = b.drawnCaption();
        if (c.caption != nullptr)
            EXPECT_EQ (drawn, juce::String (c.caption)) << "no room even for one letter and the ellipsis";
        else
        {
            EXPECT_TRUE (drawn.endsWith (ellipsis)) << drawn;
            EXPECT_TRUE (b.getButtonText().startsWith (drawn.dropLastCharacters (1).trimEnd())) << drawn;
        }
        EXPECT_EQ (b.getTooltip(), b.getButtonText()) << "the whole text where it is cut";

        const auto image = paintButton (b, false, false);
        // Looks for strong ink between two columns, in rows 6 to 21 so that the top and bottom
        // outline is not counted.
        auto inked = [&] (int fromX, int toX)
        {
            for (int x = fromX; x < toX; ++x)
                for (int y = 6; y < 22; ++y)
                    if (image.getPixelAt (x, y).getAlpha() > 0x40)
                        return true;
            return false;
        };
        EXPECT_FALSE (inked (1, 8)) << "the text stays off the left edge";
        EXPECT_FALSE (inked (c.width - 8, c.width - 1)) << "and off the right one";
    }
}

TEST_F (IconTextButtonTest, AnIconOnlyButtonNamesItselfByItsText)
{
    IconTextButton b ("Wide Layout");
    look.addChildComponent (b);
    b.icon = IconTextButton::layout;
    b.setSize (40, 28);
    b.iconOnly = true;
    // No tooltip was set, so the hidden text takes its place.
    EXPECT_EQ (b.getTooltip(), "Wide Layout");
    b.setTooltip ("Layouts");
    EXPECT_EQ (b.getTooltip(), "Layouts") << "a tooltip given wins";
    // An empty tooltip counts as none given, so the button goes back to deciding by whether its
    // text is visible.
    b.setTooltip ({});
    b.iconOnly = false;
    // At the ideal width nothing is cut, so no tooltip is needed.
    b.setSize (b.getIdealWidth(), 28);
    EXPECT_EQ (b.getTooltip(), juce::String()) << "the text shows itself";
}
