/*
 * Checks that displays with no usable refresh rate get a default one while named rates are kept,
 * and that a window opened later refreshes at the rate given. The tests write straight into the
 * display list the whole process shares, so the fixture copies it before each test and puts it
 * back afterwards. The rate must be named before the window is created.
 */
#include "platform/DisplayRate.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::Displays& desktopDisplays()
{
    // JUCE hands the list out as const; the cast lets the tests overwrite rates in place.
    return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
}

/** Puts the desktop's display list back as JUCE read it. */
class DisplayRateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (desktopDisplays().displays.isEmpty()) << "the tests run on a display";
        original = desktopDisplays().displays;
    }

    void TearDown() override { desktopDisplays().displays = original; }

    juce::Array<juce::Displays::Display> original;
};

TEST_F (DisplayRateTest, OnlyDisplaysWithoutAUsableRateAreGivenOne)
{
    struct Case
    {
        const char* name;
        std::optional<double> rate;
        double expected;
        // Per display, 1 or 0: with two displays, the "zero" case expects a return of 2 and the 75
        // Hz case 0.
        int changed;
    };
    const Case cases[] {
        { "none", std::nullopt, 60.0, 1 },
        { "zero", 0.0, 60.0, 1 },
        { "negative", -50.0, 60.0, 1 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 60.0, 1 },
        { "infinite", std::numeric_limits<double>::infinity(), 60.0, 1 },
        { "a named 75 Hz", 75.0, 75.0, 0 },
        { "a named 144 Hz", 144.0, 144.0, 0 },
    };

    auto& displays = desktopDisplays();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        displays.displays = original;
        for (auto& display : displays.displays)
            display.verticalFrequencyHz = c.rate;

        EXPECT_EQ (DisplayRate::nameUnknownRates(), c.changed * displays.displays.size());
        for (const auto& display : displays.displays)
        {
            ASSERT_TRUE (display.verticalFrequencyHz.has_value());
            EXPECT_EQ (*display.verticalFrequencyHz, c.expected);
        }
        EXPECT_EQ (DisplayRate::nameUnknownRates(), 0) << "a second call has nothing left to name";
    }
}

TEST_F (DisplayRateTest, AWindowMadeAfterwardsIsRefreshedAtTheNamedRate)
{
    auto& displays = desktopDisplays();
    for (auto& display : displays.displays)
        display.verticalFrequencyHz.reset();
    // 30 Hz lies well below JUCE's guess, so the count below can tell them apart.
    ASSERT_GT (DisplayRate::nameUnknownRates (30.0), 0);

    juce::Component window;
    window.setBounds (displays.getPrimaryDisplay()->userArea.withSizeKeepingCentre (200, 100));
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    int refreshes = 0;
    juce::VBlankAttachment attachment (&window, [&refreshes]
                                       { ++refreshes; });

    // The count in one second: JUCE's own guess for a display without a rate is 100 Hz. A loaded
    // machine can only deliver fewer, so the bound holds either way.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The condition never holds, so this pumps until the timeout; the real elapsed time is
    // measured because it may overrun.
    pumpMessagesUntil ([]
                       { return false; },
                       1000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_GT (refreshes, 0);
    // Over exactly one second the limit is 30 + 3 = 33, far under the 100 of an unnamed display.
    EXPECT_LE (refreshes, (int) std::ceil (30.0 * seconds) + 3);
}
} // namespace
