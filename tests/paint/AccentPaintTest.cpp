/*
 * Checks how an AccentPaint, either a solid colour or a gradient of stops, is read from text,
 * written back, summed up as one colour and sampled. The stored form is eight hex digits for a
 * solid paint and comma-separated position:colour pairs for a gradient. Reading is lenient: bad
 * stops are dropped, positions are clamped and sorted, a single remaining stop makes a solid
 * paint, and the caller's fallback is used when nothing is left. Table-driven cases fix these
 * rules, then random round trips and mutated texts check that reading and writing agree.
 */
#include "look/paint/AccentPaint.h"
#include "support/TextMutator.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace
{
// This colour appears in no case below, so a result equal to it can only have come from the
// fallback.
const AccentPaint kFallback { 0xFF112233, {} };

AccentPaint gradient (std::vector<GradientStop> stops)
{
    // With two or more stops the colour given here is neither written by toString nor used by
    // representative, so any value would do.
    return AccentPaint { 0xFFFF5B5B, std::move (stops) };
}

void expectStops (const AccentPaint& paint, const std::vector<GradientStop>& expected)
{
    // Stops this helper before the loop could index past the shorter list. It returns from the
    // helper only, so the calling test goes on.
    ASSERT_EQ (paint.stops.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (paint.stops[i].pos, expected[i].pos);
        EXPECT_EQ (paint.stops[i].argb, expected[i].argb);
    }
}
} // namespace

TEST (AccentPaint, DefaultIsSolidCoral)
{
    const AccentPaint paint;
    EXPECT_EQ (paint.colour, 0xFFFF5B5Bu);
    EXPECT_FALSE (paint.isGradient());
    EXPECT_EQ (paint.toString(), juce::String ("FFFF5B5B"));
}

TEST (AccentPaint, FromStringSolidAndFallbackCases)
{
    struct Case
    {
        const char* text;
        bool expectFallback;
        juce::uint32 colour;
    };
    // Six digits get an opaque alpha, so "ff5b5b" reads as FFFF5B5B; eight digits carry their own.
    // Outer spaces are trimmed, inner ones are an error. A stop with an empty position or a bad
    // colour is dropped: "0.3:FFFF0000,0.6:XYZ" keeps one stop, which is too few for a gradient,
    // so its colour becomes the solid paint. The colour column is ignored where the fallback is
    // expected.
    const Case cases[] {
        { "", true, 0 },
        { "   ", true, 0 },
        { "#FF5B5B", true, 0 },
        { "0xFF5B5B", true, 0 },
        { "FF5B5B5", true, 0 }, // seven digits
        { "FF 5B5B", true, 0 }, // inner space
        { "GGFF5B5B", true, 0 },
        { ":FFFF0000,:FF00FF00", true, 0 },
        { "0.5:nothex,0.2:12345", true, 0 },
        { "ff5b5b", false, 0xFFFF5B5B },
        { "80ff5b5b", false, 0x80FF5B5B },
        { "  00000000 ", false, 0x00000000 },
        { "0.3:FFFF0000", false, 0xFFFF0000 },
        { "0.3:FFFF0000,0.6:XYZ", false, 0xFFFF0000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto paint = AccentPaint::fromString (c.text, kFallback);
        EXPECT_TRUE (paint.stops.empty());
        EXPECT_EQ (paint.colour, c.expectFallback ? kFallback.colour : c.colour);
    }
}

TEST (AccentPaint, FromStringGradientCases)
{
    struct Case
    {
        const char* text;
        std::vector<GradientStop> stops;
    };
    // Positions outside 0 to 1 are clamped, so -2 becomes 0 and 7 becomes 1. Text that is no
    // number, "abc" or "nan", counts as 0, unlike an empty position, which loses its stop. Empty
    // entries between commas are skipped, and stops are sorted by position, with equal ones left
    // in the order they were written.
    const Case cases[] {
        { "1:FF0000FF, 0:FFFF0000", { { 0.0f, 0xFFFF0000 }, { 1.0f, 0xFF0000FF } } },
        { "-2:FFFF0000,7:FF0000FF", { { 0.0f, 0xFFFF0000 }, { 1.0f, 0xFF0000FF } } },
        { "0.5:FFFF0000,0.5:FF00FF00", { { 0.5f, 0xFFFF0000 }, { 0.5f, 0xFF00FF00 } } }, // stable
        { "abc:FFFF0000,1:FF0000FF", { { 0.0f, 0xFFFF0000 }, { 1.0f, 0xFF0000FF } } },
        { " 0.25 : ff5b8cff ,,1:FFFF5B5B,", { { 0.25f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5B5B } } },
        { "nan:FF000000,0.5:FFFFFFFF", { { 0.0f, 0xFF000000 }, { 0.5f, 0xFFFFFFFF } } },
        // A position whose exponent is too long to read safely is dropped with its stop.
        { "0.2:FF000000,1e4294967298:FF111111,0.7:FFFFFFFF", { { 0.2f, 0xFF000000 }, { 0.7f, 0xFFFFFFFF } } },
        { "0.9:FF010203,0.1:FF040506,0.5:FF070809",
          { { 0.1f, 0xFF040506 }, { 0.5f, 0xFF070809 }, { 0.9f, 0xFF010203 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto paint = AccentPaint::fromString (c.text, kFallback);
        expectStops (paint, c.stops);
        // Reading a gradient also fills in the plain colour, for code that can use only one.
        EXPECT_EQ (paint.colour, paint.representative());
    }
}

TEST (AccentPaint, ToStringWritesFourDecimalsAndUpperCaseHex)
{
    EXPECT_EQ (gradient ({ { 0.25f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5B5B } }).toString(),
               juce::String ("0.2500:FF5B8CFF,1.0000:FFFF5B5B"));
    EXPECT_EQ (gradient ({ { 0.0f, 0xFFFF5B5B }, { 0.5f, 0xFFFF8A3D }, { 1.0f, 0xFFEAB308 } }).toString(),
               juce::String ("0.0000:FFFF5B5B,0.5000:FFFF8A3D,1.0000:FFEAB308"));
    // Positions are rounded, not cut off: 0.99996 becomes 1.0000. Colours are padded with zeros to
    // eight digits, so a zero alpha is not lost.
    EXPECT_EQ (gradient ({ { 0.33333f, 0x0000000A }, { 0.99996f, 0x00ABCDEF } }).toString(),
               juce::String ("0.3333:0000000A,1.0000:00ABCDEF"));
    // Writing does not clamp; a position below 0 is brought into range only when the text is read
    // again.
    EXPECT_EQ (gradient ({ { -0.5f, 0xFF000000 }, { 0.5f, 0xFF000000 } }).toString(),
               juce::String ("-0.5000:FF000000,0.5000:FF000000"));

    // One stored stop is ignored: the paint is solid.
    EXPECT_EQ ((AccentPaint { 0x80123456, { { 0.5f, 0xFFFFFFFF } } }).toString(), juce::String ("80123456"));
    EXPECT_EQ ((AccentPaint { 0x00000000, {} }).toString(), juce::String ("00000000"));
}

TEST (AccentPaint, ToStringIgnoresTheUserLocale)
{
    // A decimal comma in the C++ locale (always possible) and in the C locale (when one is
    // installed) must not change the stored text.
    struct DecimalComma final : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // Groups of three digits. Together with the two characters above, a stream using this
        // locale would write 1234.5 as "1.234,5000", which is why the test includes a position
        // over a thousand.
        std::string do_grouping() const override { return "\3"; }
    };

    // Copied into a string because a later setlocale call may overwrite the buffer this one
    // returns.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    const auto previousCpp = std::locale::global (std::locale (std::locale::classic(), new DecimalComma()));
    for (const char* name : { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
            break;

    const auto text = gradient ({ { 0.125f, 0xFF000000 }, { 1234.5f, 0xFFFFFFFF } }).toString();

    // Both locales go back before the check, so that no assertion can leave the changed ones to
    // later tests.
    std::setlocale (LC_ALL, previousC.c_str());
    std::locale::global (previousCpp);

    EXPECT_EQ (text, juce::String ("0.1250:FF000000,1234.5000:FFFFFFFF"));
}

TEST (AccentPaint, RoundTripKeepsFourDecimalsAndExactColours)
{
    // The fixed seed gives the same 500 paints on each run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < 500; ++i)
    {
        std::vector<GradientStop> stops;
        // Gives 2 to 7 stops, never fewer than two, because a single stop would be written as a
        // solid colour.
        const int n = 2 + random.nextInt (6);
        for (int k = 0; k < n; ++k)
            stops.push_back ({ random.nextFloat(), (juce::uint32) random.nextInt() });

        // Reading sorts the stops, so they must be in order here to be compared by index. Rounding
        // to four decimals cannot reverse that order, and a stable sort leaves alone any stops
        // that round to the same position.
        std::stable_sort (stops.begin(), stops.end(), [] (auto& a, auto& b)
                          { return a.pos < b.pos; });

        const auto text = gradient (stops).toString();
        const auto back = AccentPaint::fromString (text, kFallback);
        SCOPED_TRACE (text);

        ASSERT_EQ (back.stops.size(), stops.size());
        for (size_t k = 0; k < stops.size(); ++k)
        {
            EXPECT_NEAR (back.stops[k].pos, stops[k].pos, 0.000051f); // half the last written digit
            EXPECT_EQ (back.stops[k].argb, stops[k].argb);
        }
        EXPECT_EQ (back.toString(), text); // a second trip changes nothing
    }

    const AccentPaint solid { 0x7F00FF10, {} };
    EXPECT_EQ (AccentPaint::fromString (solid.toString(), kFallback), solid);
}

TEST (AccentPaint, RepresentativeIsTheMostVividStopFirstOfEquals)
{
    struct Case
    {
        std::vector<GradientStop> stops;
        juce::uint32 expected;
    };
    // Greys are equally dull, so the first wins, as it does for two reds that differ only in
    // alpha. The last case shows that HSV saturation alone does not decide: 800000 is fully
    // saturated but its channels span 128, while those of FF4040 span 255 - 64 = 191, and FF4040
    // is expected.
    const Case cases[] {
        { { { 0.0f, 0xFF808080 }, { 1.0f, 0xFFFF0000 } }, 0xFFFF0000 },
        { { { 0.0f, 0xFF202020 }, { 1.0f, 0xFF404040 } }, 0xFF202020 }, // all grey: the first
        { { { 0.0f, 0x00FF0000 }, { 1.0f, 0xFFFF0000 } }, 0x00FF0000 }, // alpha plays no part
        { { { 0.0f, 0xFF000000 }, { 0.5f, 0xFF800000 }, { 1.0f, 0xFFFF4040 } }, 0xFFFF4040 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (gradient (c.stops).representative(), c.expected);

    // A single stop does not make a gradient, so the paint's own colour is the answer, not the
    // more vivid stop.
    EXPECT_EQ ((AccentPaint { 0xFF123456, { { 0.0f, 0xFFFF0000 } } }).representative(), 0xFF123456u);
}

TEST (AccentPaint, SamplingClampsAndBlendsBetweenStops)
{
    const juce::uint32 a = 0xFF000000, b = 0xFFFFFFFF;
    // The stops are set in from both ends, so there are positions before the first and after the
    // last to clamp. At 0.5 the blend is (0.5 - 0.2) / (0.8 - 0.2), exactly half.
    const auto paint = gradient ({ { 0.2f, a }, { 0.8f, b } });

    EXPECT_EQ (paint.at (-1.0f), a);
    EXPECT_EQ (paint.at (0.0f), a);
    EXPECT_EQ (paint.at (0.2f), a);
    EXPECT_EQ (paint.at (0.5f), juce::Colour (a).interpolatedWith (juce::Colour (b), 0.5f).getARGB());
    EXPECT_NE (paint.at (0.5f), a);
    EXPECT_NE (paint.at (0.5f), b);
    EXPECT_EQ (paint.at (0.8f), b);
    EXPECT_EQ (paint.at (2.0f), b);

    // Two stops at one position: no division by zero, the later colour from there on.
    const auto hard = gradient ({ { 0.0f, a }, { 0.5f, a }, { 0.5f, b }, { 1.0f, b } });
    EXPECT_EQ (hard.at (0.75f), b);
    EXPECT_EQ (hard.at (0.25f), a);

    EXPECT_EQ ((AccentPaint { 0xFF445566, {} }).at (0.3f), 0xFF445566u);
}

TEST (AccentPaint, MutatedTextNeverBreaksTheParser)
{
    // Besides hex digits and separators, these characters can spell "nan", an exponent, a sign or
    // a "0x" prefix, the inputs most likely to upset number parsing. The second argument is fixed,
    // like the seeds.
    TextMutator mutator ("0123456789abcdefABCDEF:,.-+ eE#xn\t", 99);
    int gradients = 0;

    for (const juce::String seed : { "0.0000:FFFF5B5B,0.5000:FFFF8A3D,1.0000:FFEAB308", "FFFF5B5B", "1:FF0000FF, 0:FFFF0000" })
    {
        mutator.run (2000, seed, [&gradients] (const juce::String& text)
                     {
                                    const auto paint = AccentPaint::fromString (text, kFallback);
                                    if (! paint.isGradient())
                                        return;

                                    // Counts the texts that get as far as the checks below; solid
                                    // results have already returned.
                                    ++gradients;

                                    for (size_t i = 0; i < paint.stops.size(); ++i)
                                    {
                                        ASSERT_GE (paint.stops[i].pos, 0.0f) << text;
                                        ASSERT_LE (paint.stops[i].pos, 1.0f) << text;
                                        ASSERT_TRUE (i == 0 || paint.stops[i - 1].pos <= paint.stops[i].pos) << text;
                                    }

                                    // What was read writes back to text that reads the same.
                                    ASSERT_EQ (AccentPaint::fromString (paint.toString(), kFallback).toString(), paint.toString()) << text; });
    }

    // Most mutations may spoil the text. Without a minimum, the test could pass although the
    // checks on stops had never run.
    EXPECT_GT (gradients, 100);
}
