#include "window/chrome/HoverTooltip.h"

#include "look/HarmoLookAndFeel.h"
#include "look/ReadableText.h"
#include "support/LookContextParent.h"
#include "support/TestOutput.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kDelayMs = 60;

struct Tipped final : juce::Component, juce::SettableTooltipClient
{
};

void pump (int ms)
{
    pumpMessagesUntil ([]
                       { return false; },
                       ms);
}

/** A window on the desktop with two controls that have tips and one that has none, and the
    pointer driven through the window's peer as the display would drive it. */
class HoverTooltipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tips show only while the application is in front, which the display decides.
        if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs the display to itself: ctest runs it alone as window.hover_tooltip";

        alpha.setTooltip ("alpha");
        beta.setTooltip ("beta");
        window.setBounds (60, 60, 400, 200);
        alpha.setBounds (10, 10, 100, 40);
        beta.setBounds (120, 10, 100, 40);
        plain.setBounds (10, 100, 200, 60);
        for (auto* c : { (juce::Component*) &alpha, (juce::Component*) &beta, &plain })
            window.addAndMakeVisible (c);
        window.setWantsKeyboardFocus (true);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        window.grabKeyboardFocus();
        ASSERT_TRUE (pumpMessagesUntil ([]
                                        { return juce::Process::isForegroundProcess(); }))
            << "the window never became the active one";
        tips.attachTo (window);
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    void send (juce::Point<float> local, juce::ModifierKeys mods = {})
    {
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    void moveTo (juce::Component& c, juce::Point<float> offset = { 20.0f, 20.0f })
    {
        send (c.getPosition().toFloat() + offset);
    }

    bool showsWithin (const juce::String& tip, int ms)
    {
        return pumpMessagesUntil ([this, tip]
                                  { return tips.showing() == tip; },
                                  ms);
    }

    /** The tip showing, and its window on the desktop under the name scripts look for. */
    void expectOnScreen (const juce::String& tip)
    {
        EXPECT_EQ (tips.showing(), tip);
        bool found = false;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "tooltip" && c->isVisible())
                found = true;
        EXPECT_TRUE (found) << "no visible desktop window named tooltip";
    }

    HarmoLookAndFeel applicationLook; // outlives the windows that may wear it
    juce::Component window;
    Tipped alpha, beta;
    juce::Component plain;
    HoverTooltip tips { kDelayMs };
};

TEST_F (HoverTooltipTest, ATipShowsAfterThePointerRestsAndNothingWaitsOnAControlWithoutOne)
{
    moveTo (plain);
    EXPECT_FALSE (tips.isWaiting()) << "a control without a tip keeps nothing waking";

    const auto start = juce::Time::getMillisecondCounter();
    moveTo (alpha);
    EXPECT_TRUE (tips.isWaiting());
    EXPECT_EQ (tips.showing(), "");
    ASSERT_TRUE (showsWithin ("alpha", 2000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) kDelayMs - 5) << "shown before the delay";
    expectOnScreen ("alpha");

    moveTo (plain);
    EXPECT_EQ (tips.showing(), "");
    EXPECT_FALSE (tips.isWaiting());
    pump (HoverTooltip::kFollowMs + 100);
    EXPECT_FALSE (tips.isWaiting());
}

TEST_F (HoverTooltipTest, MovingQuicklyAcrossAControlRestartsTheDelay)
{
    // Moves half a delay apart. A busy machine may hold this thread longer than a delay between
    // two moves, and then a tip is right to show: such a round proves nothing and is run again.
    bool heldQuick = false;
    for (int round = 0; round < 10 && ! heldQuick; ++round)
    {
        if (round > 0) // away long enough that no tip follows at once
        {
            moveTo (plain);
            pump (HoverTooltip::kFollowMs + 100);
        }
        auto lastStart = juce::Time::getMillisecondCounter();
        moveTo (alpha, { 10.0f, 10.0f });
        heldQuick = true;
        for (int i = 0; i < 6; ++i)
        {
            pump (kDelayMs / 2);
            const auto start = juce::Time::getMillisecondCounter();
            moveTo (alpha, { 10.0f + (float) ((i + 1) % 2) * 40.0f, 10.0f });
            // The pointer rested between two moves no longer than from the start of the one to
            // the end of the other; the end of a move alone misses a thread held inside it.
            heldQuick = heldQuick && juce::Time::getMillisecondCounter() - lastStart < (juce::uint32) kDelayMs;
            lastStart = start;
        }
        if (heldQuick)
            EXPECT_EQ (tips.showing(), "") << "a pointer still moving quickly got a tip";
    }
    ASSERT_TRUE (heldQuick) << "the machine never let six moves come within a delay of each other";
    EXPECT_TRUE (showsWithin ("alpha", 2000));
}

TEST_F (HoverTooltipTest, ATipWaitsItsWholeDelayAfterTheMessageThreadWasBusy)
{
    // A message thread held up (a long paint) holds up JUCE's timer thread with a timer due (the
    // window's own), which then counts a wait started meanwhile from before it.
    moveTo (plain);
    juce::Thread::sleep (kDelayMs * 2);
    const auto start = juce::Time::getMillisecondCounter();
    moveTo (alpha);
    ASSERT_TRUE (showsWithin ("alpha", 2000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) kDelayMs) << "shown before the pointer rested for the delay";
}

TEST_F (HoverTooltipTest, WhileATipShowsTheNextControlsTipFollowsAtOnce)
{
    moveTo (alpha);
    ASSERT_TRUE (showsWithin ("alpha", 2000));

    moveTo (beta);
    expectOnScreen ("beta");

    // Just hidden counts as showing: the next tip follows at once.
    moveTo (plain);
    EXPECT_EQ (tips.showing(), "");
    moveTo (alpha);
    EXPECT_EQ (tips.showing(), "alpha");

    // Long hidden does not.
    moveTo (plain);
    pump (HoverTooltip::kFollowMs + 100);
    moveTo (alpha);
    EXPECT_EQ (tips.showing(), "");
    EXPECT_TRUE (showsWithin ("alpha", 2000));
}

TEST_F (HoverTooltipTest, APressHidesTheTipUntilThePointerMovesOffThePress)
{
    moveTo (alpha);
    ASSERT_TRUE (showsWithin ("alpha", 2000));

    // Pressed off the spot the other tests rest on: the mouse remembers its last press.
    send ({ 40.0f, 28.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (tips.showing(), "");
    send ({ 40.0f, 28.0f });
    pump (kDelayMs * 4);
    EXPECT_EQ (tips.showing(), "") << "the tip came back where the pointer was pressed";

    // A window the click opened makes JUCE send a move where the pointer rests: no move at all.
    juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
    pump (kDelayMs * 4);
    EXPECT_EQ (tips.showing(), "") << "the tip came back after a move that went nowhere";

    send ({ 42.0f, 29.0f });
    EXPECT_TRUE (showsWithin ("alpha", 2000));
}

TEST_F (HoverTooltipTest, LeavingTheWindowHidesTheTipAndStopsWaiting)
{
    moveTo (alpha);
    ASSERT_TRUE (showsWithin ("alpha", 2000));

    send ({ -50.0f, -50.0f });
    EXPECT_EQ (tips.showing(), "");
    EXPECT_FALSE (tips.isWaiting());

    // Leaving before the delay is up cancels the tip too.
    pump (HoverTooltip::kFollowMs + 100);
    moveTo (alpha);
    EXPECT_TRUE (tips.isWaiting());
    send ({ -50.0f, -50.0f });
    EXPECT_FALSE (tips.isWaiting());
    pump (kDelayMs * 3);
    EXPECT_EQ (tips.showing(), "");
}

TEST_F (HoverTooltipTest, AShowingTipFollowsItsControlsTextAndGoesWithIt)
{
    moveTo (alpha);
    ASSERT_TRUE (showsWithin ("alpha", 2000));

    alpha.setTooltip ("alpha, now scanning");
    EXPECT_TRUE (showsWithin ("alpha, now scanning", HoverTooltip::kRecheckMs * 4));

    alpha.setVisible (false);
    EXPECT_TRUE (showsWithin ("", HoverTooltip::kRecheckMs * 4));
    EXPECT_FALSE (tips.isWaiting());
}
} // namespace

TEST_F (HoverTooltipTest, ATipTakesItsControlsThemeAndFillsItsCornersWhereTheDesktopCannotShowThemClear)
{
    // The Mobile layout's white accent on both themes: a white tip whose text must read on it.
    // The window wears the application's look in a theme of its own, a red accent, as the main
    // window does while a canvas inside it has the layout's: the tip takes its control's.
    LookContext windowContext;
    windowContext.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFFE5484D, {} }));
    applicationLook.applyTheme (windowContext);
    window.setLookAndFeel (&applicationLook);
    LookContextParent themed;
    Tipped settings;
    settings.setTooltip ("Settings");
    themed.setBounds (230, 100, 150, 60);
    settings.setBounds (0, 0, 100, 40);
    themed.addAndMakeVisible (settings);
    window.addAndMakeVisible (themed);

    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
        for (const bool seeThrough : { false, true })
        {
            SCOPED_TRACE (juce::String (mode == Theme::Mode::dark ? "dark" : "light") + (seeThrough ? ", a compositor" : ", no compositor"));
            themed.context.setTheme (Theme::make (mode, AccentPaint { 0xFFFFFFFF, {} }));
            tips.seeThroughDesktop = [seeThrough]
            { return seeThrough; };
            moveTo (plain);
            pump (HoverTooltip::kFollowMs + 100);
            moveTo (themed, { 20.0f, 20.0f });
            ASSERT_TRUE (showsWithin ("Settings", 2000));

            auto* tip = tips.tipWindow();
            ASSERT_NE (tip, nullptr);
            EXPECT_EQ (tip->isOpaque(), ! seeThrough) << "opaque exactly where clear pixels would show black";
            const auto picture = tip->createComponentSnapshot (tip->getLocalBounds(), true, 1.0f);
            const auto fill = picture.getPixelAt (6, picture.getHeight() / 2);
            EXPECT_EQ (fill, juce::Colours::white) << "the accent is the tip's fill";
            float strongest = 1.0f;
            for (int y = 0; y < picture.getHeight(); ++y)
                for (int x = 4; x < picture.getWidth() - 4; ++x)
                    strongest = juce::jmax (strongest, ReadableText::contrastRatio (picture.getPixelAt (x, y).withAlpha ((juce::uint8) 0xFF), fill));
            EXPECT_GE (strongest, ReadableText::kLargeTextContrast) << "a blank pill";
            // Clear corners over a compositor; else the corner is the tip's own, not black.
            if (seeThrough)
                EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0) << "a corner";
            else
                EXPECT_NE (picture.getPixelAt (0, 0), juce::Colours::black) << "a black corner";
            EXPECT_TRUE (keepTestPicture (picture, juce::String ("tooltips/white-accent-") + (mode == Theme::Mode::dark ? "dark" : "light") + (seeThrough ? "-compositor" : "-no-compositor") + ".png"));
        }
}

TEST (HoverTooltipPlace, TheTipSitsUnderItsOwnControlAndStaysOnTheDisplay)
{
    const juce::Rectangle<int> display (0, 0, 1600, 1000);
    const juce::Point<int> size (120, 24);

    struct Case
    {
        const char* where;
        juce::Rectangle<int> control;
    };

    const Case cases[] {
        { "mid screen", { 700, 10, 30, 30 } },
        { "at the right edge (the settings button)", { 1566, 8, 30, 30 } },
        { "flush with the right edge", { 1570, 8, 30, 30 } },
        { "at the left edge", { 2, 8, 30, 30 } },
        { "at the bottom", { 700, 970, 30, 30 } },
        { "wider than its tip", { 600, 400, 300, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto tip = HoverTooltip::placeTip (c.control, c.control.getCentreX(), size, display);
        EXPECT_EQ (tip.getWidth(), size.x);
        EXPECT_EQ (tip.getHeight(), size.y);
        EXPECT_TRUE (display.contains (tip));
        EXPECT_FALSE (tip.intersects (c.control)) << "the tip hides no part of its control";
        EXPECT_TRUE (tip.getY() >= c.control.getBottom() || tip.getBottom() <= c.control.getY());

        // Its span covers the control's middle, or ends flush with the control on the side it
        // was pushed from: never only under a neighbour.
        const bool coversMiddle = tip.getX() <= c.control.getCentreX() && tip.getRight() >= c.control.getCentreX();
        const bool endsWithIt = tip.getRight() == c.control.getRight() || tip.getX() == c.control.getX();
        EXPECT_TRUE (coversMiddle || endsWithIt) << tip.toString();
        EXPECT_TRUE (tip.getX() < c.control.getRight() && tip.getRight() > c.control.getX()) << "overlaps the control's span";
    }

    // The settings button's neighbour (full screen) at 1530..1560: the settings tip ends under the
    // settings button, not 12 pixels left of the pointer as JUCE's placement puts it.
    const auto settingsTip = HoverTooltip::placeTip ({ 1566, 8, 30, 30 }, 1580, size, display);
    EXPECT_EQ (settingsTip.getRight(), 1596);

    // A segment of a wide control: the tip is centred on the pointer, under that segment.
    const juce::Rectangle<int> selector (200, 8, 160, 28);
    const auto segmentTip = HoverTooltip::placeTip (selector, 220, size, display);
    EXPECT_EQ (segmentTip.getCentreX(), 220);
    EXPECT_EQ (segmentTip.getY(), selector.getBottom() + 6);
}
