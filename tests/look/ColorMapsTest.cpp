/*
 * Checks ColorMaps::sample, which turns a map index and a position from 0 to 1 into an ARGB
 * colour. The fixed maps are compared with literal colours, while the accent ramp at index 0 runs
 * from the theme's deepest background through the accent to white. Its accent comes from the
 * active WidgetPaint::Scope if there is one, otherwise from the theme passed in, so the tests vary
 * both.
 */
#include "look/ColorMaps.h"
#include "look/Theme.h"
#include "look/WidgetPaint.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ColorMapsTest : ::testing::Test
{
    Theme dark = Theme::make (Theme::Mode::dark, AccentPaint {});
};

// Gives the expected colour by JUCE's own interpolation, alpha included, so the tests need no
// hand-rounded midpoints.
juce::uint32 blend (juce::uint32 from, juce::uint32 to, float proportion)
{
    return juce::Colour (from).interpolatedWith (juce::Colour (to), proportion).getARGB();
}
} // namespace

TEST_F (ColorMapsTest, FixedTablesAtTheirStopsAndBetween)
{
    // Positions outside 0 to 1 take the nearest end, and NaN takes the start. Channels are cut,
    // not rounded: index 4 at 0.25 gives 63.75, kept as 0x3F.
    const struct
    {
        int index;
        float t;
        juce::uint32 expected;
    } cases[] {
        { 4, 0.5f, 0xFF7F7F7F },
        { 4, 0.25f, 0xFF3F3F3F },
        { 1, 0.0f, 0xFF000004 },
        { 1, 2.0f, 0xFFFCFDBF },
        { 1, -3.0f, 0xFF000004 },
        { 1, 0.5f, 0xFFB63679 },
        { 2, 0.0f, 0xFF440154 },
        { 2, 0.75f, 0xFF5EC962 },
        { 2, 1.0f, 0xFFFDE725 },
        { 3, 0.4f, 0xFF0C286E },
        { 3, 0.2f, 0xFF061437 },
        { 3, 0.7f, 0xFF208CDC },
        { 3, 1.0f, 0xFFE0F8FF },
        { 5, 0.0f, 0xFF26084C },
        { 5, 0.3f, 0xFF801CA8 },
        { 5, 0.55f, 0xFFDB3098 },
        { 5, 0.8f, 0xFFF93C48 },
        { 5, 1.0f, 0xFFFF8E3A },
        { 5, std::numeric_limits<float>::quiet_NaN(), 0xFF26084C },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.t));
        EXPECT_EQ (ColorMaps::sample (c.index, c.t, dark), c.expected);
    }
}

TEST_F (ColorMapsTest, NamesInIndexOrder)
{
    // A name's place in this list is the index sample() takes, so names and tables have to be
    // reordered together.
    EXPECT_EQ (ColorMaps::names(), juce::StringArray ({ "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }));
}

TEST_F (ColorMapsTest, AccentRampRunsFromDeepestThroughAccentToWhite)
{
    EXPECT_EQ (ColorMaps::sample (0, 0.0f, dark), dark.bgDeepest);
    EXPECT_EQ (ColorMaps::sample (0, -1.0f, dark), 0xFF0A0A0Cu);
    EXPECT_EQ (ColorMaps::sample (0, 1.0f, dark), 0xFFFFFFFFu);
    EXPECT_EQ (ColorMaps::sample (0, 0.6f, dark), 0xFFFF5B5Bu);
    // The accent sits at 0.6, so 0.3 is halfway along the first leg (0.3 / 0.6) and 0.8 halfway
    // along the second (0.2 / 0.4).
    EXPECT_EQ (ColorMaps::sample (0, 0.3f, dark), blend (0xFF0A0A0C, 0xFFFF5B5B, 0.5f));
    EXPECT_EQ (ColorMaps::sample (0, 0.8f, dark), blend (0xFFFF5B5B, 0xFFFFFFFF, 0.5f));

    // Unknown indices fall back to the accent ramp; 6 is the first past the last map.
    for (int other : { -1, 6, 42 })
        for (float t : { 0.0f, 0.3f, 0.6f, 0.9f, 1.0f })
            EXPECT_EQ (ColorMaps::sample (other, t, dark), ColorMaps::sample (0, t, dark)) << other << " at " << t;
}

TEST_F (ColorMapsTest, AccentRampFollowsTheWidgetAndTheTheme)
{
    const AccentPaint ocean { 0xFF5B8CFF, { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFF3DDC8A } } };
    {
        // The scope's paint applies until the closing brace; the check after it shows that the
        // theme's accent is back.
        WidgetPaint::Scope scope (true, 1.0f, ocean);
        EXPECT_EQ (ColorMaps::sample (0, 0.6f, dark), ocean.at (0.6f));
        EXPECT_EQ (ColorMaps::sample (0, 0.0f, dark), 0xFF0A0A0Cu);
        EXPECT_EQ (ColorMaps::sample (0, 1.0f, dark), 0xFFFFFFFFu);
    }
    EXPECT_EQ (ColorMaps::sample (0, 0.6f, dark), 0xFFFF5B5Bu);

    const auto light = Theme::make (Theme::Mode::light, AccentPaint {});
    EXPECT_EQ (ColorMaps::sample (0, 0.0f, light), 0xFFEDEDEFu);
    EXPECT_EQ (ColorMaps::sample (0, 1.0f, light), 0xFFFFFFFFu);
    // Outside a widget the ramp runs through the theme's own accent.
    const auto green = Theme::make (Theme::Mode::dark, AccentPaint { 0xFF3DDC8A, {} });
    EXPECT_EQ (ColorMaps::sample (0, 0.6f, green), 0xFF3DDC8Au);
}

TEST_F (ColorMapsTest, TranslucentAccentTakesPartInTheBlend)
{
    const auto translucent = Theme::make (Theme::Mode::dark, AccentPaint { 0x80FF5B5B, {} });
    EXPECT_EQ (ColorMaps::sample (0, 0.6f, translucent), 0x80FF5B5Bu);
    EXPECT_EQ (ColorMaps::sample (0, 0.3f, translucent), blend (0xFF0A0A0C, 0x80FF5B5B, 0.5f));
}
