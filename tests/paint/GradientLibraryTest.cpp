/*
 * Pins down the built-in gradients, with their ids, names, order and stops, and the format of
 * newly made ids. The gradients are compared through AccentPaint's text form, so a change to that
 * format shows up here too.
 */
#include "look/paint/GradientLibrary.h"
#include "look/paint/AccentPaint.h"

#include <gtest/gtest.h>

#include <regex>

TEST (GradientLibrary, BuiltInsAreTheFiveFixedGradients)
{
    struct Case
    {
        const char* id;
        const char* name;
        const char* text;
    };
    const Case cases[] {
        { "builtin.sunset", "Sunset", "0.0000:FFFF5B5B,0.5000:FFFF8A3D,1.0000:FFEAB308" },
        { "builtin.ocean", "Ocean", "0.0000:FF5B8CFF,0.5000:FF5FD0BD,1.0000:FF3DDC8A" },
        { "builtin.violet", "Violet", "0.0000:FF5B8CFF,0.5000:FFB45BFF,1.0000:FFFF5BA8" },
        { "builtin.spectrum", "Spectrum", "0.0000:FFFF5B5B,0.2500:FFEAB308,0.5000:FF3DDC8A,0.7500:FF5B8CFF,1.0000:FFB45BFF" },
        { "builtin.mono", "Mono", "0.0000:FF5C5C66,1.0000:FFFFFFFF" },
    };

    const auto& list = GradientLibrary::builtIns();
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ (list.size(), std::size (cases));

    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (cases[i].id);
        EXPECT_EQ (list[i].id, juce::String (cases[i].id));
        EXPECT_EQ (list[i].name, juce::String (cases[i].name));
        // The colour 0 is a filler: a paint with two or more stops writes only the stops.
        EXPECT_EQ ((AccentPaint { 0, list[i].stops }).toString(), juce::String (cases[i].text));
    }

    // The same address means that each call returns one lasting list, not a fresh copy.
    EXPECT_EQ (&GradientLibrary::builtIns(), &list);
    EXPECT_EQ (GradientLibrary::builtIns(), list);
}

TEST (GradientLibrary, NewIdsAreDistinctVersionFourUuids)
{
    // The fixed 4 is the UUID version. The digit 8, 9, a or b has the top bits 10, which mark the
    // variant.
    const std::regex pattern ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    juce::StringArray seen;

    for (int i = 0; i < 200; ++i)
    {
        const auto id = GradientLibrary::newId();
        EXPECT_TRUE (std::regex_match (id.toStdString(), pattern)) << id;
        EXPECT_FALSE (seen.contains (id));
        seen.add (id);
    }
}
