// The window around the main content, driven directly: a plain component stands in for the
// content and a document window drawing its own title bar for the shell's window.

#include "window/chrome/WindowConfig.h"

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "platform/TonariumNative.h"
#include "support/CapturedLog.h"

namespace
{
/** Content that reports its resizes as the main window's layout pass does. */
struct Content : juce::Component
{
    std::function<void()> onResize;
    void resized() override
    {
        if (onResize != nullptr)
            onResize();
    }
};

struct ShellWindow : juce::DocumentWindow
{
    ShellWindow()
        : juce::DocumentWindow ("Tonarium", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (false);
        setResizable (true, false);
    }
    void closeButtonPressed() override {}
};

class WindowConfigTest : public EditorTest
{
protected:
    WindowConfig& make (bool standalone)
    {
        WindowConfig::Hooks hooks;
        hooks.userResized = [this]
        { ++userResizes; };
        subject = std::make_unique<WindowConfig> (content, standalone, processor.prefs(), processor.takes(), std::move (hooks));
        content.onResize = [this]
        { subject->trackContentSize(); };
        return *subject;
    }

    AudioPluginAudioProcessor processor;
    Content content;
    std::unique_ptr<WindowConfig> subject; // dies before the content it frames
    int userResizes = 0;
    CapturedLog log;
};
} // namespace

TEST_F (WindowConfigTest, OnlyAUsersResizeAfterTheFirstIsSaved)
{
    auto& window = make (false);

    // Before the content is built nothing is tracked at all.
    content.setSize (500, 400);
    EXPECT_EQ (window.lastContentSize(), juce::Point<int>());

    // A plug-in's window is armed at once; the first size is where it starts.
    window.contentBuilt();
    EXPECT_TRUE (window.resizeTrackerArmed());
    content.setSize (1000, 700);
    EXPECT_EQ (window.lastContentSize(), juce::Point<int> (1000, 700));
    EXPECT_EQ (userResizes, 0);

    content.setSize (1001, 700);
    EXPECT_EQ (userResizes, 1);
    EXPECT_EQ (window.layoutContentSize(), juce::Point<int> (1001, 700));
    content.setSize (1001, 700);
    EXPECT_EQ (userResizes, 1) << "the same size is no resize";
}

TEST_F (WindowConfigTest, TheStandaloneWindowOnlyLogsResizesUntilItsTrackerIsArmed)
{
    auto& window = make (true);
    window.contentBuilt();
    EXPECT_FALSE (window.resizeTrackerArmed()) << "armed once the window is configured";
    content.setSize (1000, 700);
    content.setSize (1003, 700);
    EXPECT_EQ (userResizes, 0);
    EXPECT_TRUE (log.contains ("Resize NOT persisted (1003x700): settled=0 suppressed=0."));
    EXPECT_EQ (window.layoutContentSize(), juce::Point<int> (1100, 740)) << "the layout's size stays";

    window.armResizeTracker();
    EXPECT_EQ (window.lastContentSize(), juce::Point<int> (1003, 700)) << "the tracker starts from the size as it is";
    content.setSize (1010, 700);
    EXPECT_EQ (userResizes, 1);
}

TEST_F (WindowConfigTest, OutsideTheShellOnlyTheContentIsSized)
{
    auto& window = make (false);
    ShellWindow host;
    host.setContentNonOwned (&content, true);
    const auto* ownConstrainer = host.getConstrainer();

    window.applyContentSize (640, 480, false);
    EXPECT_EQ (content.getLocalBounds().getBottomRight(), juce::Point<int> (640, 480));
    window.applyAspectRatio (0.5, true);
    EXPECT_EQ (window.aspectRatio(), 0.5);
    EXPECT_EQ (host.getConstrainer(), ownConstrainer) << "the host owns its window";
    EXPECT_FALSE (window.aspectLockInstalled());
    EXPECT_FALSE (window.setTransparentBackground (true));
    host.clearContentComponent();
}

TEST_F (WindowConfigTest, ContentSizesAndAspectLocksKeepTheTitleBarOutOfTheContent)
{
    auto& config = make (true);
    ShellWindow window;
    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (50, 60);
    window.setVisible (true);

    const int titleBar = window.getHeight() - content.getHeight();
    ASSERT_GT (titleBar, 0);
    const auto* ownConstrainer = window.getConstrainer();

    config.applyContentSize (800, 500, false);
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), 500);

    // 9:16 keeps the width and gives the content the height the ratio asks for.
    config.applyAspectRatio (0.5625, true);
    EXPECT_EQ (window.getConstrainer(), &config.aspectConstrainer());
    EXPECT_EQ (config.aspectConstrainer().topBorder, titleBar);
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), juce::roundToInt (800 / 0.5625));
    EXPECT_EQ (log.countContaining ("Aspect lock 0.5625 installed: window 50 60 "), 1);
    // Taller than the display: put at the top of its usable area.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getY(), area.getY());

    // The same ratio again installs nothing new.
    config.applyAspectRatio (0.5625, false);
    EXPECT_EQ (log.countContaining ("Aspect lock 0.5625 installed"), 1);

    // A content size with the lock: the constrainer keeps the ratio on the content.
    config.applyContentSize (600, 600, false);
    EXPECT_NEAR ((double) content.getWidth() / content.getHeight(), 0.5625, 0.01);

    config.applyAspectRatio (0.0, true);
    EXPECT_EQ (window.getConstrainer(), ownConstrainer);
    EXPECT_FALSE (config.aspectLockInstalled());
    config.applyAspectRatio (0.0, true);
    EXPECT_EQ (window.getConstrainer(), ownConstrainer);

    // A lock still installed when the chrome goes is taken back.
    config.applyAspectRatio (2.0, false);
    ASSERT_EQ (window.getConstrainer(), &config.aspectConstrainer());
    subject.reset();
    EXPECT_EQ (window.getConstrainer(), ownConstrainer);

    window.clearContentComponent();
}

TEST_F (WindowConfigTest, AWindowPastTheDisplaysEdgeComesBack)
{
    auto& config = make (true);
    ShellWindow window;
    window.setContentNonOwned (&content, true);
    config.applyContentSize (700, 500, false);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.setTopLeftPosition (area.getRight() - 200, area.getY() + 40);
    window.setVisible (true);

    config.ensureWindowOnScreen();

    EXPECT_EQ (window.getRight(), area.getRight());
    EXPECT_EQ (window.getY(), area.getY() + 40);
    window.clearContentComponent();
}

// A window manager covers the display with the window a moment before its property says full
// screen (on a loaded machine the layout pass sees that size first): a window covering its display
// is no user's resize, while one a pixel short of it is. The test display has no window manager,
// so nothing but the window's bounds says full screen here.
TEST_F (WindowConfigTest, AWindowCoveringItsDisplayIsNoUsersResize)
{
    auto& config = make (true);
    ShellWindow window;
    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (40, 30);
    window.setVisible (true);
    window.addToDesktop (window.getDesktopWindowStyleFlags());
    config.contentBuilt();
    config.setLayoutContentSize ({ 700, 500 }, true);
    config.armResizeTracker();
    const auto windowed = window.getBounds();
    const auto layoutSize = config.layoutContentSize();
    ASSERT_EQ (layoutSize, content.getLocalBounds().getBottomRight());
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    ASSERT_FALSE (TonariumNative::isFullScreen (&window)) << "no full-screen state may say it here";

    struct Case
    {
        const char* what;
        juce::Rectangle<int> bounds;
        bool usersResize;
    };
    const Case cases[] = {
        { "the display exactly", display, false },
        { "past every edge of the display", display.expanded (3), false },
        { "a pixel short of the right edge", display.withTrimmedRight (1), true },
        { "a pixel short of the top", display.withTrimmedTop (1), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        userResizes = 0;
        window.setBounds (c.bounds);
        ASSERT_EQ (window.getScreenBounds(), c.bounds) << "the window did not take the bounds asked for";
        EXPECT_EQ (userResizes, c.usersResize ? 1 : 0);
        EXPECT_EQ (config.layoutContentSize(), c.usersResize ? config.lastContentSize() : layoutSize);

        // Back at its own size, the layout holds that size again.
        window.setBounds (windowed);
        EXPECT_EQ (config.layoutContentSize(), layoutSize);
    }
    window.clearContentComponent();
}
