// Display choice, staying on screen and typed content sizes on injected displays.

#include "window/frame/WindowGeometry.h"

#include <gtest/gtest.h>

using WindowGeometry::Display;

namespace
{
// Each display gives its full bounds, then the usable area, then whether it is the main one. The
// usable area starts 25 pixels down.
const Display leftMain { { 0, 0, 1920, 1080 }, { 0, 25, 1920, 1055 }, true };
const Display right { { 1920, 0, 2560, 1440 }, { 1920, 25, 2560, 1415 }, false };
const Display laptop { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, true };

struct DisplayCase
{
    const char* what;
    juce::Rectangle<int> window;
    std::vector<Display> displays;
    int expected;
};

// The expected value is an index into the row's own list, which is why the main display is 1 when
// listed second. For "mostly on the second" the window spans x 1700 to 2500: 220 pixels lie left
// of the border at 1920 and 580 right of it. For the equal case it spans 1520 to 2320, 400 on
// either side.
const DisplayCase displayCases[] = {
    { "wholly on the first", { 100, 100, 800, 600 }, { leftMain, right }, 0 },
    { "mostly on the second", { 1700, 100, 800, 600 }, { leftMain, right }, 1 },
    { "equal overlap goes to the later display", { 1520, 100, 800, 600 }, { leftMain, right }, 1 },
    { "on none: the main display", { 9000, 9000, 800, 600 }, { right, leftMain }, 1 },
    { "on none and no main: the first", { 9000, 9000, 800, 600 }, { right }, 0 },
    { "no displays", { 0, 0, 800, 600 }, {}, -1 },
};

struct OnScreenCase
{
    const char* what;
    juce::Rectangle<int> window;
    juce::Rectangle<int> area;
    juce::Point<int> expected;
};

// Only the top left corner is expected back, since the size is not changed. A window past the
// right edge ends up at 1920 - 800 = 1120, one below the bottom at 25 + 1055 - 600 = 480. When it
// is larger than the area, the left or top edge wins over the far one.
const OnScreenCase onScreenCases[] = {
    { "inside stays", { 100, 100, 800, 600 }, { 0, 25, 1920, 1055 }, { 100, 100 } },
    { "past the right edge comes back", { 1500, 100, 800, 600 }, { 0, 25, 1920, 1055 }, { 1120, 100 } },
    { "past the left edge comes back", { -300, 100, 800, 600 }, { 0, 25, 1920, 1055 }, { 0, 100 } },
    { "above the usable area goes below the menu bar", { 100, 0, 800, 600 }, { 0, 25, 1920, 1055 }, { 100, 25 } },
    { "below the bottom comes up", { 100, 900, 800, 600 }, { 0, 25, 1920, 1055 }, { 100, 480 } },
    { "taller than the area goes to its top", { 100, 300, 800, 1200 }, { 0, 25, 1920, 1055 }, { 100, 25 } },
    { "wider than the area goes to its left", { 500, 100, 2000, 600 }, { 0, 25, 1920, 1055 }, { 0, 100 } },
    { "exactly filling stays", { 0, 25, 1920, 1055 }, { 0, 25, 1920, 1055 }, { 0, 25 } },
    { "on a second display to the right", { 4400, 100, 800, 600 }, { 1920, 25, 2560, 1415 }, { 3680, 100 } },
};

struct TypedCase
{
    const char* what;
    int width, height;
    // Null stands for no known display.
    const Display* display;
    juce::Point<int> expected;
};

const Display large { { 0, 0, 2560, 1440 }, { 0, 25, 2560, 1415 }, true };

// The large display caps typed sizes at its usable height of 1415, not at the full 1440. The
// laptop's area is smaller than 1920 x 1080, so that floor applies instead.
const TypedCase typedCases[] = {
    { "below the minimum", 300, 200, &large, { 460, 300 } },
    { "just at the minimum", 460, 300, &large, { 460, 300 } },
    { "too big for a large display", 5000, 5000, &large, { 2560, 1415 } },
    { "too big for a small display: the 1920 x 1080 floor", 5000, 5000, &laptop, { 1920, 1080 } },
    { "no display", 5000, 5000, nullptr, { 1920, 1080 } },
    { "fits", 1200, 800, &large, { 1200, 800 } },
};
} // namespace

TEST (WindowGeometry, TheDisplayIsTheOneHoldingMostOfTheWindow)
{
    for (const auto& c : displayCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (WindowGeometry::displayFor (c.window, c.displays), c.expected);
    }
}

TEST (WindowGeometry, AWindowIsKeptInTheUsableArea)
{
    for (const auto& c : onScreenCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (WindowGeometry::keptOnScreen (c.window, c.area), c.expected);
    }
}

TEST (WindowGeometry, TypedSizesKeepTheMinimumAndTheDisplaysCap)
{
    for (const auto& c : typedCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (WindowGeometry::typedContentSize (c.width, c.height, c.display), c.expected);
    }
}

TEST (WindowGeometry, TheEditBarsCapIsTheDisplayOrFullHd)
{
    EXPECT_EQ (WindowGeometry::contentSizeCap (nullptr), juce::Point<int> (1920, 1080));
    EXPECT_EQ (WindowGeometry::contentSizeCap (&laptop), juce::Point<int> (1920, 1080));
    // Unlike typedContentSize, this cap comes from the full bounds, so the height is 1440 and not
    // 1415.
    EXPECT_EQ (WindowGeometry::contentSizeCap (&large), juce::Point<int> (2560, 1440));
}
