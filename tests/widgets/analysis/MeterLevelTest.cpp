/*
 * Pins down how decibel values become readout text, a scale fraction and a level derived from an
 * amplitude. The tests keep two low levels apart: the floor means no reading and shows as minus
 * infinity, while measured silence is a real reading of -100.
 */
#include "widgets/analysis/MeterLevel.h"

#include <gtest/gtest.h>

#include <limits>

TEST (MeterLevel, TheReadoutShowsMinusInfinityOnlyWithoutAReading)
{
    // The sign is spelled as UTF-8 bytes, so the test does not depend on the encoding of the
    // source file.
    const auto minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");
    struct Case
    {
        double db;
        juce::String text;
    };
    // Values at or below the floor and NaN give minus infinity; others are rounded to one decimal,
    // so 3.26 shows as 3.3.
    const Case cases[] {
        { MeterLevel::kFloorDb, minusInfinity },
        { -150.0, minusInfinity },
        { -std::numeric_limits<double>::infinity(), minusInfinity },
        { std::numeric_limits<double>::quiet_NaN(), minusInfinity },
        { -119.9, "-119.9" },
        { MeterLevel::kSilenceDb, "-100.0" },
        { -23.04, "-23.0" },
        { 0.0, "0.0" },
        { 3.26, "3.3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MeterLevel::text (c.db), c.text) << c.db;
}

TEST (MeterLevel, TheScaleRunsFromMinusSixtyToFullScaleAndSilenceReadsMinusHundred)
{
    struct Case
    {
        double db;
        float fraction;
    };
    // The scale is linear over 60 dB: -45 lies 15 dB above the bottom, and 15 / 60 = 0.25. Values
    // outside are held at the ends, and NaN goes to the bottom.
    for (const auto& c : { Case { -120.0, 0.0f }, Case { -60.0, 0.0f }, Case { -45.0, 0.25f }, Case { -30.0, 0.5f }, Case { 0.0, 1.0f }, Case { 6.0, 1.0f }, Case { std::numeric_limits<double>::quiet_NaN(), 0.0f } })
        EXPECT_FLOAT_EQ (MeterLevel::fraction (c.db), c.fraction) << c.db;

    EXPECT_DOUBLE_EQ (MeterLevel::amplitudeDb (1.0), 0.0);
    EXPECT_NEAR (MeterLevel::amplitudeDb (0.5), -6.0206, 1.0e-4);
    // An amplitude of 1.0e-7 would be -140 dB and is held at the silence level; zero and negative
    // amplitudes, which have no logarithm, give the same level.
    EXPECT_DOUBLE_EQ (MeterLevel::amplitudeDb (1.0e-7), MeterLevel::kSilenceDb);
    EXPECT_DOUBLE_EQ (MeterLevel::amplitudeDb (0.0), MeterLevel::kSilenceDb);
    EXPECT_DOUBLE_EQ (MeterLevel::amplitudeDb (-1.0), MeterLevel::kSilenceDb);
    EXPECT_EQ (MeterLevel::text (MeterLevel::amplitudeDb (0.0)), "-100.0") << "measured silence is a reading, not the floor";
}
