#include "look/ReadableText.h"

#include <gtest/gtest.h>

TEST (ReadableText, LuminanceAndContrastFollowTheirDefinitions)
{
    EXPECT_NEAR (ReadableText::relativeLuminance (juce::Colours::black), 0.0f, 1.0e-6f);
    EXPECT_NEAR (ReadableText::relativeLuminance (juce::Colours::white), 1.0f, 1.0e-5f);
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
    const Case cases[] { { 0xFFFFFFFF, false }, { 0xFFFFD60A, false }, { 0xFF3DDC8A, false }, { 0xFFFF5B5B, true }, { 0xFF16161A, true }, { 0xFF2A5BD7, true } };
    for (const auto& c : cases)
        EXPECT_EQ (ReadableText::on (juce::Colour (c.fill)), c.white ? juce::Colours::white : juce::Colour (ReadableText::kDarkText)) << juce::String::toHexString (c.fill);

    EXPECT_EQ (ReadableText::preferredOn (juce::Colour (0xFFEDEDF0), juce::Colour (0xFF202024)), juce::Colour (0xFFEDEDF0)) << "the preferred colour where it reads";
    EXPECT_EQ (ReadableText::preferredOn (juce::Colour (0xFFEDEDF0), juce::Colours::white), juce::Colour (ReadableText::kDarkText));
}

TEST (ReadableText, EveryFillGetsTextThatReads)
{
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
            {
                const juce::Colour fill ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
                ASSERT_GE (ReadableText::contrastRatio (ReadableText::on (fill), fill), ReadableText::kLargeTextContrast) << fill.toString();
            }
}
