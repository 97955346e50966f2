#include "platform/TonariumNative.h"

#include "support/TestWait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct PlainWindow final : juce::DocumentWindow
{
    PlainWindow()
        : juce::DocumentWindow ("Full screen", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setContentOwned (new juce::Component(), false);
        setResizable (true, false);
    }

    void closeButtonPressed() override {}
};

/** A plain window at a known place, shown and given time to appear: the caller checks it is showing. */
std::unique_ptr<PlainWindow> showPlainWindow (bool nativeTitleBar)
{
    auto window = std::make_unique<PlainWindow>();
    window->setUsingNativeTitleBar (nativeTitleBar);
    window->setBounds (120, 90, 420, 300);
    window->setVisible (true);
    pumpMessagesUntil ([&]
                       { return window->isShowing(); },
                       10000);
    return window;
}

/** The window manager's own full-screen key, as the user presses it. */
void pressWindowManagerKey()
{
    juce::ChildProcess key;
    ASSERT_TRUE (key.start (juce::StringArray { "xdotool", "key", "F11" }, 0) && key.waitForProcessToFinish (5000));
}

juce::Rectangle<int> screenBounds (juce::Component& window)
{
    return window.getPeer() != nullptr ? window.getPeer()->getBounds() : juce::Rectangle<int>();
}
} // namespace

TEST (TonariumNative, FullScreenToggledTwiceReturnsToTheSameBounds)
{
    for (const bool nativeTitleBar : { false, true })
    {
        SCOPED_TRACE (nativeTitleBar ? "native title bar" : "own title bar");
        const auto shown = showPlainWindow (nativeTitleBar);
        auto& window = *shown;
        ASSERT_TRUE (window.isShowing());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        const auto before = window.getBounds();
        auto* content = window.getContentComponent();

        TonariumNative::toggleFullScreen (content); // found from inside the window
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (content) && window.getBounds() != before; },
                                        5000));
        const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before)->userArea;
        EXPECT_TRUE (window.getBounds().contains (display.reduced (1)) || window.getBounds() == display) << window.getBounds().toString();

        TonariumNative::toggleFullScreen (&window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getBounds() == before; },
                                        5000))
            << window.getBounds().toString() << " after, " << before.toString() << " before";
        EXPECT_EQ (screenBounds (window).getWidth(), before.getWidth());
    }
}

TEST (TonariumNative, AComponentInNoWindowIsNeverFullScreen)
{
    juce::Component loose;
    EXPECT_FALSE (TonariumNative::isFullScreen (&loose));
    EXPECT_FALSE (TonariumNative::isFullScreen (nullptr));
    TonariumNative::toggleFullScreen (&loose); // nothing to toggle
    TonariumNative::toggleFullScreen (nullptr);
    EXPECT_FALSE (TonariumNative::isFullScreen (&loose));
}

TEST (TonariumNative, UnderAWindowManagerFullScreenFollowsItsOwnState)
{
    // A window manager of its own on the display: every other window there would be managed too.
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "starts a window manager on the display: runs alone (platform.full_screen_wm)";

    // Openbox, with F11 as its own full-screen key.
    const auto config = juce::File::createTempFile ("openbox-rc.xml");
    config.replaceWithText ("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                            "<keyboard><keybind key=\"F11\"><action name=\"ToggleFullscreen\"/></keybind></keyboard>"
                            "</openbox_config>\n");
    juce::ChildProcess manager;
    ASSERT_TRUE (manager.start (juce::StringArray { "openbox", "--sm-disable", "--config-file", config.getFullPathName() }, 0)) << "openbox is not installed";
    struct Stop
    {
        juce::ChildProcess& process;
        juce::File file;
        ~Stop()
        {
            process.kill();
            file.deleteFile();
        }
    } stop { manager, config };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000); // it takes the display

    // The application's main window draws its own title bar; the options window has the desktop's.
    for (const bool nativeTitleBar : { true, false })
    {
        SCOPED_TRACE (nativeTitleBar ? "native title bar" : "own title bar");
        const auto shown = showPlainWindow (nativeTitleBar);
        auto& window = *shown;
        ASSERT_TRUE (window.isShowing());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const auto before = window.getScreenBounds();
        const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before)->totalArea;
        ASSERT_FALSE (TonariumNative::isFullScreen (&window));

        TonariumNative::toggleFullScreen (&window);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display; },
                                        5000))
            << window.getScreenBounds().toString();

        // The window manager leaves full screen by its own key: the state follows.
        pressWindowManagerKey();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getScreenBounds() != display; },
                                        5000))
            << window.getScreenBounds().toString();

        // The next toggle goes into full screen again, not out of a state the window no longer has.
        TonariumNative::toggleFullScreen (&window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display; },
                                        5000))
            << window.getScreenBounds().toString();

        // Entered by the window manager's key, the state follows too, and the toggle leaves it.
        pressWindowManagerKey();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window); },
                                        5000));
        pressWindowManagerKey();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display; },
                                        5000))
            << window.getScreenBounds().toString();
        TonariumNative::toggleFullScreen (&window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getScreenBounds() != display; },
                                        5000))
            << window.getScreenBounds().toString();
        window.setVisible (false);
    }
}
