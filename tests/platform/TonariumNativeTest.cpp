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
        PlainWindow window;
        window.setUsingNativeTitleBar (nativeTitleBar);
        window.setBounds (120, 90, 420, 300);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return window.isShowing(); },
                                        10000));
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
