/*
 * Checks how text and accent marks are kept legible on a fill, using the WCAG luminance and
 * contrast formulas. The formulas are tested first against known values, because the later tests
 * measure the colours picked by on, preferredOn and markOn with the same contrastRatio.
 * Hand-picked colours fix which way a choice goes; sweeps over a coarse colour grid check the
 * contrast floor alone.
 */
#include "look/ReadableText.h"

#include <gtest/gtest.h>

TEST (ReadableText, LuminanceAndContrastFollowTheirDefinitions)
{
    EXPECT_NEAR (ReadableText::relativeLuminance (juce::Colours::black), 0.0f, 1.0e-6f);
    EXPECT_NEAR (ReadableText::relativeLuminance (juce::Colours::white), 1.0f, 1.0e-5f);
    // Mid grey lies far below half: 128 / 255 is about 0.502, and undoing the sRGB curve takes it
    // to about 0.216.
    EXPECT_NEAR (ReadableText::relativeLuminance (juce::Colour (0xFF808080)), 0.2159f, 1.0e-3f);
    EXPECT_NEAR (ReadableText::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 1.0e-3f);
    EXPECT_NEAR (ReadableText::contrastRatio (juce::Colours::white, juce::Colours::black), 21.0f, 1.0e-3f) << "order does not matter";
    EXPECT_NEAR (ReadableText::contrastRatio (juce::Colour (0xFF3DDC8A), juce::Colour (0xFF3DDC8A)), 1.0f, 1.0e-6f);
}

TEST (ReadableText, WhiteOnStrongFillsDarkOnLightOnes)
{
    struct Case
    {
        juce::uint32 fill;
        bool white;
    };
    // 0xFFFF5B5B is the telling row: white on it gives about 3.04 and pure black about 6.9, yet
    // white is expected, so the rule is not simply to take the higher contrast.
    const Case cases[] { { 0xFFFFFFFF, false }, { 0xFFFFD60A, false }, { 0xFF3DDC8A, false }, { 0xFFFF5B5B, true }, { 0xFF16161A, true }, { 0xFF2A5BD7, true } };
    for (const auto& c : cases)
        EXPECT_EQ (ReadableText::on (juce::Colour (c.fill)), c.white ? juce::Colours::white : juce::Colour (ReadableText::kDarkText)) << juce::String::toHexString (c.fill);

    EXPECT_EQ (ReadableText::preferredOn (juce::Colour (0xFFEDEDF0), juce::Colour (0xFF202024)), juce::Colour (0xFFEDEDF0)) << "the preferred colour where it reads";
    EXPECT_EQ (ReadableText::preferredOn (juce::Colour (0xFFEDEDF0), juce::Colours::white), juce::Colour (ReadableText::kDarkText));
}

TEST (ReadableText, EveryFillGetsTextThatReads)
{
    // Steps of 17 land on both 0 and 255, giving 16 values a channel and 4096 fills.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
            {
                const juce::Colour fill ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
                ASSERT_GE (ReadableText::contrastRatio (ReadableText::on (fill), fill), ReadableText::kLargeTextContrast) << fill.toString();
            }
}

TEST (ReadableText, AnAccentMarkKeepsThreeToOneOnItsSurface)
{
    struct Case
    {
        juce::uint32 accent, surface;
        bool kept;
        const char* what;
    };
    // The blue 0xFF0047BB reaches only about 2.5 on 0xFF0A0A0C and is still expected unchanged, so
    // "kept" means left alone, not that the ratio holds.
    const Case cases[] {
        { 0xFFFFFFFF, 0xFFFFFFFF, false, "white on the light theme's faceplate" },
        { 0xFFFFFFFF, 0xFFEDEDEF, false, "white on the light theme's deepest background" },
        { 0xFFEAB308, 0xFFFFFFFF, false, "yellow on white" },
        { 0xFF5B8CFF, 0xFFEDEDEF, false, "blue on a light grey" },
        { 0xFFFF5B5B, 0xFFFFFFFF, true, "the default red on white just reads" },
        { 0xFFFF5B5B, 0xFF0A0A0C, true, "the default red on the dark theme" },
        { 0xFFFFFFFF, 0xFF0A0A0C, true, "white on the dark theme" },
        { 0xFF0047BB, 0xFF0A0A0C, true, "a dark surface keeps the accent: the light theme is where a white one vanishes" },
        { 0x80FFFFFF, 0xFFFFFFFF, false, "a translucent white keeps its alpha" },
    };
    for (const auto& c : cases)
    {
        const juce::Colour accent (c.accent), surface (c.surface);
        const auto mark = ReadableText::markOn (accent, surface);
        SCOPED_TRACE (c.what);
        EXPECT_EQ (mark.getAlpha(), accent.getAlpha());
        if (c.kept)
        {
            EXPECT_EQ (mark, accent);
            continue;
        }
        // Measured on the opaque colour, so a translucent accent is judged by its hue and
        // brightness while its alpha passes through untouched.
        EXPECT_GE (ReadableText::contrastRatio (mark.withAlpha ((juce::uint8) 0xFF), surface), ReadableText::kMarkContrast);
        EXPECT_NE (mark, accent);
        EXPECT_LT (ReadableText::contrastRatio (mark.withAlpha ((juce::uint8) 0xFF), surface), ReadableText::kMarkContrast + 0.1f) << "moved no further than it needs";
        EXPECT_LT (ReadableText::relativeLuminance (mark), ReadableText::relativeLuminance (accent)) << "darkened";
    }
}

TEST (ReadableText, EveryAccentMarkIsSeenOnEveryLightSurface)
{
    // Mid grey is the darkest surface here and still leaves room to darken: black on it gives
    // (0.216 + 0.05) / 0.05, about 5.3.
    for (const juce::uint32 surface : { 0xFFFFFFFFu, 0xFFF4F4F6u, 0xFFEDEDEFu, 0xFFE0E0E6u, 0xFF808080u })
        for (int r = 0; r < 256; r += 17)
            for (int g = 0; g < 256; g += 17)
                for (int b = 0; b < 256; b += 17)
                {
                    const juce::Colour accent ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
                    ASSERT_GE (ReadableText::contrastRatio (ReadableText::markOn (accent, juce::Colour (surface)), juce::Colour (surface)), ReadableText::kMarkContrast)
                        << accent.toString() << " on " << juce::String::toHexString (surface);
                }
}
