#include "look/HarmoLookAndFeel.h"
#include "look/ReadableText.h"
#include "look/ToggleSwitch.h"

#include <gtest/gtest.h>

namespace
{
/** Accents a user or a layout may pick: white (the Mobile layout's), near white, yellow and
    green, where white text and a white knob vanish; the built-in red and blue; greys and near
    blacks, where dark ones would; a translucent white. */
constexpr juce::uint32 kAccents[] { 0xFFFFFFFF, 0xFFF4F4F6, 0xFFFFD60A, 0xFF3DDC8A, 0xFFFF5B5B, 0xFF5B8CFF, 0xFF808080, 0xFF0047BB, 0xFF16161A, 0xFF000000, 0x80FFFFFF };
constexpr Theme::Mode kModes[] { Theme::Mode::dark, Theme::Mode::light };

juce::String nameOf (juce::uint32 accent, Theme::Mode mode)
{
    return juce::String::toHexString (accent) + (mode == Theme::Mode::dark ? " dark" : " light");
}

/** The contrast of the pixel that stands out most from `ground` inside an area of a picture. */
float strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    float most = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, ReadableText::contrastRatio (image.getPixelAt (x, y).withAlpha ((juce::uint8) 0xFF), ground));
    return most;
}
} // namespace

TEST (AccentReadability, ATipsTextKeepsThreeToOneOnItsFillInEveryAccentAndBothThemes)
{
    constexpr int w = 180, h = 26;
    for (const auto accent : kAccents)
        for (const auto mode : kModes)
            for (const bool rounded : { true, false })
            {
                SCOPED_TRACE (nameOf (accent, mode) + (rounded ? " rounded" : " square"));
                const auto theme = Theme::make (mode, AccentPaint { accent, {} });
                juce::Image image (juce::Image::ARGB, w, h, true);
                {
                    juce::Graphics g (image);
                    HarmoLookAndFeel::drawTip (g, "Settings", w, h, theme, rounded);
                }
                const auto fill = image.getPixelAt (8, h / 2);
                EXPECT_EQ (fill, HarmoLookAndFeel::tipFill (theme)) << "the fill is opaque";
                EXPECT_GE (ReadableText::contrastRatio (HarmoLookAndFeel::tipText (theme), fill), ReadableText::kLargeTextContrast);
                // The letters' stems are whole pixels of the text's colour.
                EXPECT_GE (strongestContrast (image, { 40, 4, 100, h - 8 }, fill), ReadableText::kLargeTextContrast) << "the text does not stand out on the tip";

                // Square, every pixel is the tip's: none is left clear to show black.
                const auto corner = image.getPixelAt (0, 0);
                EXPECT_EQ (corner.getAlpha(), rounded ? 0 : 0xFF);
            }
}

TEST (AccentReadability, ASwitchedOnKnobKeepsThreeToOneOnItsTrackInEveryAccentAndBothThemes)
{
    for (const auto accent : kAccents)
        for (const auto mode : kModes)
        {
            SCOPED_TRACE (nameOf (accent, mode));
            const auto theme = Theme::make (mode, AccentPaint { accent, {} });
            // On the faceplate a switch sits on, as a card's row puts it.
            juce::Image image (juce::Image::ARGB, 38, 21, true);
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (theme.faceplate));
                ToggleSwitch::paintSwitch (g, { 0.0f, 0.0f, 38.0f, 21.0f }, true, theme);
            }
            const auto track = image.getPixelAt (8, 10), knob = image.getPixelAt (28, 10);
            EXPECT_GE (ReadableText::contrastRatio (knob, track), ReadableText::kMarkContrast) << "knob " << knob.toString() << " on " << track.toString();
            EXPECT_GE (ReadableText::contrastRatio (track, juce::Colour (theme.faceplate)), mode == Theme::Mode::light ? ReadableText::kMarkContrast : 1.0f)
                << "the track vanishes on the faceplate";
        }
}
