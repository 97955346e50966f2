#include "window/plugins/HostedPluginWindow.h"

#include "support/WindowMapWatch.h"

#include <gtest/gtest.h>

#include <memory>

/** The user sees the window once, already where it is placed: it stays above the main window,
    and a window that changes that on the desktop is made anew. */
TEST (HostedPluginWindow, IsFirstShownWhereItIsPlaced)
{
    WindowMapWatch watch;
    ASSERT_TRUE (watch.watching());
    auto editor = std::make_unique<juce::Component>();
    editor->setSize (420, 260);
    HostedPluginWindow window ("Test Synth", editor.release());
    ASSERT_TRUE (window.isAlwaysOnTop());
    const auto placed = window.getScreenBounds();

    EXPECT_EQ (watch.seenOnceShown (window), (std::vector<WindowMapWatch::Seen> { { WindowMapWatch::windowOf (window), placed } }));
}
