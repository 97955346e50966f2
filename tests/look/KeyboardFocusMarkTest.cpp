/*
 * Drives a real desktop window through its peer with key presses and mouse events, and checks when
 * the focus mark shows, what it outlines and when it goes. MarkedWindow holds the controls and the
 * mark; the fixture shows the window and waits until the first button has the focus, which is
 * where the tests start. Expected outlines are worked out from the control's own position in the
 * window, so they follow scrolling too.
 */
#include "look/KeyboardFocusMark.h"

#include "look/LookContext.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
/** A window of three buttons, the middle one in a scrolled viewport, with the mark on it. */
struct MarkedWindow final : juce::Component
{
    MarkedWindow()
    {
        // JUCE moves keyboard focus within the nearest focus container, so this puts all three
        // buttons in one Tab order, the one inside the viewport included.
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        first.setBounds (10, 10, 80, 30);
        // 400 px of content in a view 120 px high leaves at least 280 px to scroll, enough to push
        // the second button out of sight.
        inner.setBounds (0, 0, 200, 400);
        second.setBounds (10, 40, 80, 30);
        inner.addAndMakeVisible (second);
        // With false the viewport does not delete inner, which is a member of this struct.
        view.setViewedComponent (&inner, false);
        view.setWantsKeyboardFocus (false); // Tab goes from button to button
        view.setBounds (10, 60, 200, 120);
        third.setBounds (10, 200, 80, 30);
        for (auto* c : std::initializer_list<juce::Component*> { &first, &view, &third })
            addAndMakeVisible (c);
    }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return mark.makeTraverser(); }

    juce::TextButton first { "First" }, second { "Second" }, third { "Third" };
    juce::Component inner;
    juce::Viewport view;
    KeyboardFocusMark mark { *this };
};

class KeyboardFocusMarkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keyboard focus follows the display's active window, which other tests' windows take.
        if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs the display to itself: ctest runs it alone as look.keyboard_focus_mark";
        window.setBounds (60, 60, 300, 260);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        // A component must be showing before it can take the focus, so this comes after the window
        // is visible and in front.
        window.first.grabKeyboardFocus();
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return window.first.hasKeyboardFocus (false); }));
        runPostedMessages();
    }

    // Also runs when SetUp skipped the test; the window is then not on the desktop and
    // removeFromDesktop does nothing.
    void TearDown() override { window.removeFromDesktop(); }

    void key (const juce::KeyPress& k)
    {
        window.getPeer()->handleKeyPress (k);
        runPostedMessages(); // focus changes reach their listeners asynchronously
    }

    juce::Rectangle<int> outlined() const { return window.mark.getBounds(); }
    // With the view unscrolled, the second button lies at (10 + 10, 60 + 40) = (20, 100) in the
    // window; the outline is that area grown by kOutset on each side.
    juce::Rectangle<int> expectedFor (juce::Component& c) const { return window.getLocalArea (&c, c.getLocalBounds()).expanded (KeyboardFocusMark::kOutset); }

    MarkedWindow window;
};
} // namespace

TEST_F (KeyboardFocusMarkTest, TabMarksTheControlItReachesAndFocusByOtherMeansShowsNoMark)
{
    EXPECT_FALSE (window.mark.isVisible()) << "focus given by the program shows no mark";

    key (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (window.second.hasKeyboardFocus (false));
    EXPECT_TRUE (window.mark.isVisible());
    EXPECT_EQ (window.mark.marked(), &window.second);
    EXPECT_EQ (outlined(), expectedFor (window.second));
    EXPECT_EQ (window.getIndexOfChildComponent (&window.mark), window.getNumChildComponents() - 1) << "in front of the controls";

    // It is drawn: the accent shows on the outline's edge beside the control.
    const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    const auto edge = expectedFor (window.second);
    EXPECT_EQ (picture.getPixelAt (edge.getCentreX(), edge.getY() + 1).withAlpha (1.0f), juce::Colour (LookContext::of (window).theme().accent));

    key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_TRUE (window.first.hasKeyboardFocus (false));
    EXPECT_EQ (window.mark.marked(), &window.first);
    EXPECT_EQ (outlined(), expectedFor (window.first));

    // The mark is showing on the first button by now, so this checks that it goes away.
    window.third.grabKeyboardFocus();
    runPostedMessages();
    EXPECT_FALSE (window.mark.isVisible()) << "focus that did not come by Tab";
}

TEST_F (KeyboardFocusMarkTest, TheMarkFollowsAScrolledControlWithinWhatItsViewShowsAndAClickTakesItAway)
{
    key (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (window.mark.marked(), &window.second);

    // The button's top moves from y 100 to 80, still inside the view's 60 to 180. No messages are
    // run before the check, so the mark must follow at once.
    window.view.setViewPosition (0, 20);
    EXPECT_EQ (outlined(), expectedFor (window.second));

    window.view.setViewPosition (0, 200); // the control scrolled out of the view
    EXPECT_FALSE (window.mark.isVisible());
    window.view.setViewPosition (0, 0);
    EXPECT_TRUE (window.mark.isVisible());

    const auto at = window.third.getBounds().getCentre().toFloat();
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    // No button held in the modifiers makes this the release that ends the click.
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    runPostedMessages();
    EXPECT_FALSE (window.mark.isVisible());
}
