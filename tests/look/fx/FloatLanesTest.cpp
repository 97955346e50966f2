#include "look/fx/FloatLanes.h"

#include <gtest/gtest.h>

#include <cmath>

// The lanes must round as the scalar code they stand in for, halves included: a level off by
// one is the whole of what the passes promise not to change.
TEST (FloatLanes, RoundsHalvesToEvenAsRoundToIntDoes)
{
    const float values[] { 0.0f, 0.5f, 1.5f, 2.5f, 2.4999998f, 127.5f, 128.5f, 254.5f, 255.0f, 3.75f, 0.49999997f, 100.0001f };
    for (size_t i = 0; i < std::size (values); i += FloatLanes::kLanes)
    {
        const auto rounded = FloatLanes::roundedHalfToEven (FloatLanes::load (values + i));
        for (int lane = 0; lane < FloatLanes::kLanes; ++lane)
            EXPECT_EQ ((int) rounded[lane], juce::roundToInt (values[i + (size_t) lane])) << values[i + (size_t) lane];
    }
}

TEST (FloatLanes, UnitLevelsTruncateToTheStoredByte)
{
    // floor (clamped value x 255 + 0.5), with values outside 0..1 and either side of a level's half.
    const float values[] { -0.5f, 0.0f, 0.5f / 255.0f, 0.4999f / 255.0f, 1.5f / 255.0f, 0.5f, 1.0f, 1.7f };
    for (size_t i = 0; i < std::size (values); i += FloatLanes::kLanes)
    {
        const auto levels = FloatLanes::unitLevels (FloatLanes::load (values + i));
        for (int lane = 0; lane < FloatLanes::kLanes; ++lane)
        {
            const auto v = values[i + (size_t) lane];
            EXPECT_EQ ((int) levels[lane], (int) std::floor (juce::jlimit (0.0f, 1.0f, v) * 255.0f + 0.5f)) << v;
        }
    }

    const float wild[] { -3.0f, 300.0f, 12.5f, 254.9f };
    const auto clamped = FloatLanes::clamp (FloatLanes::load (wild), 0.0f, 255.0f);
    EXPECT_EQ (clamped[0], 0.0f);
    EXPECT_EQ (clamped[1], 255.0f);
    EXPECT_EQ (clamped[2], 12.5f);
    EXPECT_EQ (clamped[3], 254.9f);
}

TEST (FloatLanes, BytesPassToFloatsAndBackUnchanged)
{
    std::vector<juce::uint8> bytes (259), back (bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (juce::uint8) (i * 7);
    std::vector<float> values (bytes.size());
    FloatLanes::bytesToFloats (bytes.data(), values.data(), (int) bytes.size(), 255.0f);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ (values[i], (float) bytes[i] / 255.0f);
    FloatLanes::bytesToFloats (bytes.data(), values.data(), (int) bytes.size(), 1.0f);
    FloatLanes::floatsToBytes (values.data(), back.data(), (int) back.size());
    EXPECT_EQ (back, bytes);
}
