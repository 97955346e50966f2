#include "platform/TonariumNative.h"

#include "support/Openbox.h"
#include "support/TestWait.h"
#include "support/WindowStacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
/** Content that tells the width it was last painted at. */
struct PaintedContent final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        paintedWidth = getWidth();
    }

    int paintedWidth = -1;
};

struct PlainWindow final : juce::DocumentWindow
{
    PlainWindow()
        : juce::DocumentWindow ("Full screen", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setContentOwned (content = new PaintedContent(), false);
        setResizable (true, false);
    }

    void closeButtonPressed() override {}

    /** Whether the content has been painted at the size it has now. */
    bool paintedAsItIs() const { return content->paintedWidth == content->getWidth(); }

    PaintedContent* content = nullptr;
};

/** A plain window at a known place, shown and given time to appear: the caller checks it is showing. */
std::unique_ptr<PlainWindow> showPlainWindow (bool nativeTitleBar)
{
    auto window = std::make_unique<PlainWindow>();
    // Its place first: changing the title bar puts a window on the screen at once (the framework
    // makes it anew and brings it to the front), and a window manager places it as it is then.
    window->setBounds (120, 90, 420, 300);
    window->setUsingNativeTitleBar (nativeTitleBar);
    window->setVisible (true);
    pumpMessagesUntil ([&]
                       { return window->isShowing(); },
                       10000);
    return window;
}

juce::String windowId (juce::Component& window)
{
    return "0x" + juce::String::toHexString ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
}

/** Where the display shows the window, as xwininfo reads it. */
juce::Rectangle<int> shownArea (juce::Component& window)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "xwininfo", "-id", windowId (window) }, juce::ChildProcess::wantStdOut))
        return {};
    const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
    const auto value = [&] (const char* name)
    {
        for (const auto& line : lines)
            if (line.trim().startsWith (name))
                return line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();
        return -1;
    };
    return { value ("Absolute upper-left X"), value ("Absolute upper-left Y"), value ("Width"), value ("Height") };
}

/** Whether the window manager has taken the window in (it tells the frame it gave it) and the
    window knows where it now stands. */
bool managedAndSettled (juce::Component& window)
{
    return windowProperty ({ "-id", windowId (window) }, "_NET_FRAME_EXTENTS").contains ("=") && window.getScreenBounds() == shownArea (window);
}

/** The window manager's own full-screen key, as the user presses it: in the window they work in.
    A window manager gives a new window the keyboard only when no key was pressed since it was
    asked for, so the window asks to be the active one first. */
void pressWindowManagerKey (juce::Component& window)
{
    const auto id = windowId (window);
    window.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return windowProperty ({ "-root" }, "_NET_ACTIVE_WINDOW").trim().endsWith (id); },
                                    10000))
        << "the window never became the active one";
    juce::ChildProcess key;
    ASSERT_TRUE (key.start (juce::StringArray { "xdotool", "key", "F11" }, 0) && key.waitForProcessToFinish (5000));
}

juce::Rectangle<int> screenBounds (juce::Component& window)
{
    return window.getPeer() != nullptr ? window.getPeer()->getBounds() : juce::Rectangle<int>();
}

/** A window floating over the main one, as the record overlay and the floating controls are: of
    its own on the desktop, temporary, taking no keys. */
struct OverlayWindow final : juce::Component
{
    explicit OverlayWindow (juce::Rectangle<int> area)
    {
        setBounds (area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};
} // namespace

namespace
{
/** Full screen entered and left by the toggle where no window manager runs: the framework's own. */
void expectFullScreenToggledTwiceReturnsToTheSameBounds()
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
} // namespace

TEST (TonariumNative, FullScreenToggledTwiceReturnsToTheSameBounds)
{
    expectFullScreenToggledTwiceReturnsToTheSameBounds();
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

namespace
{
// An overlay shown, then a main window mapped over it and given the keyboard, as a main window
// rebuilt for a new background is: where no window manager raises it, the overlay brought to the
// front without the keyboard stands above it all the same and does not take the keyboard, and a
// hidden overlay brought to the front stays hidden.
void expectOverlayBroughtToFrontStandsAboveANewerWindowWithoutTheKeyboard()
{
    using namespace WindowStacking;
    OverlayWindow overlay ({ 160, 130, 200, 120 });
    overlay.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return overlay.isShowing() && mapped (overlay); },
                                    10000));
    const auto main = showPlainWindow (true);
    ASSERT_TRUE (main->isShowing());
    // Asked for the keyboard too, though tests running beside this one on the display may take it.
    main->toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return standsAbove (*main, overlay); },
                                    10000))
        << "the newer window did not map above the overlay";

    TonariumNative::bringToFront (&overlay, TonariumNative::Focus::leave);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return standsAbove (overlay, *main); },
                                    5000))
        << "the overlay stayed below the newer window";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // Asked of the overlay: tests running beside this one on the display may take the keyboard.
    EXPECT_FALSE (overlay.getPeer()->isFocused()) << "the overlay took the keyboard";

    OverlayWindow hidden ({ 160, 130, 200, 120 });
    TonariumNative::bringToFront (&hidden, TonariumNative::Focus::leave);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (mapped (hidden)) << "a hidden overlay was shown";
}
} // namespace

TEST (TonariumNative, AnOverlayBroughtToFrontStandsAboveANewerWindowWithoutTheKeyboard)
{
    expectOverlayBroughtToFrontStandsAboveANewerWindowWithoutTheKeyboard();
}

/** The display after a window manager took it and ended, as one a user quits does: its check
    property stays on the root, naming a window that has gone. Starting a manager needs the display
    alone (tonarium_add_alone_on_display_test). */
class AfterAWindowManagerLeft : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (! aloneOnTheDisplay())
            return;
        Openbox manager;
        const auto ready = manager.ready();
        managerTookTheDisplay = ready;
        if (! ready)
            why = ready.message();
    }

    void SetUp() override
    {
        if (! aloneOnTheDisplay())
            GTEST_SKIP() << "starts a window manager on the display: ctest runs it alone";
        ASSERT_TRUE (managerTookTheDisplay) << why;
        ASSERT_TRUE (windowProperty ({ "-root" }, "_NET_SUPPORTING_WM_CHECK").contains ("window id")) << "the manager took its check property with it";
    }

    inline static bool managerTookTheDisplay = false;
    inline static std::string why;
};

TEST_F (AfterAWindowManagerLeft, FullScreenIsTheFrameworksOwn)
{
    expectFullScreenToggledTwiceReturnsToTheSameBounds();
}

TEST_F (AfterAWindowManagerLeft, AnOverlayBroughtToFrontStandsAboveANewerWindow)
{
    expectOverlayBroughtToFrontStandsAboveANewerWindowWithoutTheKeyboard();
}

TEST_F (UnderAWindowManager, FullScreenFollowsItsOwnState)
{
    // The application's main window draws its own title bar; the options window has the desktop's.
    // Each change is seen painted before the next, as the user sees it.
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
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display && window.paintedAsItIs(); },
                                        5000))
            << window.getScreenBounds().toString();

        // The window manager leaves full screen by its own key: the state follows.
        pressWindowManagerKey (window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getScreenBounds() != display && window.paintedAsItIs(); },
                                        5000))
            << window.getScreenBounds().toString();

        // The next toggle goes into full screen again, not out of a state the window no longer has.
        TonariumNative::toggleFullScreen (&window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display && window.paintedAsItIs(); },
                                        5000))
            << window.getScreenBounds().toString();

        // Entered by the window manager's key, the state follows too, and the toggle leaves it.
        pressWindowManagerKey (window);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window); },
                                        5000));
        pressWindowManagerKey (window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display && window.paintedAsItIs(); },
                                        5000))
            << window.getScreenBounds().toString();
        TonariumNative::toggleFullScreen (&window);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getScreenBounds() != display && window.paintedAsItIs(); },
                                        5000))
            << window.getScreenBounds().toString();
        window.setVisible (false);
    }
}

// Whichever way it enters full screen and leaves it, the window goes back exactly where it stood,
// and knows it: the window manager's resizes reach it though nothing else happens on the display
// (asking the display reads them into Xlib's queue, where the framework does not look). The
// window is left idle first: the framework drops its paint image after three seconds without a
// paint, and sends the window's bounds to the display again when it makes a new one; sent late,
// after the window left full screen, the full-screen area would become the window's own.
TEST_F (UnderAWindowManager, AWindowLeavesFullScreenWhereItStood)
{
    struct Round
    {
        bool nativeTitleBar;
        bool byWindowManagerKey; // else by the toggle
    };
    for (const auto round : { Round { true, true }, Round { true, false }, Round { false, true }, Round { false, false } })
    {
        SCOPED_TRACE (juce::String (round.nativeTitleBar ? "native title bar" : "own title bar") + (round.byWindowManagerKey ? ", window manager's key" : ", toggle"));
        const auto shown = showPlainWindow (round.nativeTitleBar);
        auto& window = *shown;
        ASSERT_TRUE (window.isShowing());
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getWidth() == 420 && window.getHeight() == 300 && window.paintedAsItIs() && managedAndSettled (window); },
                                        30000))
            << window.getScreenBounds().toString() << ", shown at " << shownArea (window).toString() << "; " << openbox->describe();
        const auto before = window.getScreenBounds();
        const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before)->totalArea;
        ASSERT_FALSE (TonariumNative::isFullScreen (&window));
        const auto change = [&]
        {
            if (round.byWindowManagerKey)
                pressWindowManagerKey (window);
            else
                TonariumNative::toggleFullScreen (&window);
        };

        // Nothing paints for longer than the framework keeps its image.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3500);
        change();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return TonariumNative::isFullScreen (&window) && window.getScreenBounds() == display && window.paintedAsItIs(); },
                                        10000))
            << window.getScreenBounds().toString();

        change();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return ! TonariumNative::isFullScreen (&window) && window.getScreenBounds() == before && shownArea (window) == before; },
                                        10000))
            << window.getScreenBounds().toString() << " after (shown at " << shownArea (window).toString() << "), " << before.toString() << " before";
        window.setVisible (false);
    }
}
