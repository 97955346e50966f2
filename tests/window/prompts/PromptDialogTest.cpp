/*
 * Exercises one dialog that has two modes: a text card, which confirms with the typed text or
 * cancels, and an info card, whose two buttons call a primary or a secondary action. Each way out
 * hides the dialog first and then makes its callback, so a callback may show the next card. The
 * fixture counts the callbacks and keeps the last confirmed text. Further tests check sizes,
 * keyboard focus and colours taken from the window below.
 */
#include "WindowTestSupport.h"

#include "support/FieldFace.h"
#include "support/LookContextParent.h"
#include "window/prompts/PromptDialog.h"

namespace
{
using LookTestSupport::mouseAt;

class PromptDialogTest : public WindowTest
{
protected:
    // The dialog has no parent here; most tests call its keys, mouse and buttons directly and need
    // only its size. Tests of their own callbacks replace these.
    void SetUp() override
    {
        WindowTest::SetUp();
        dialog.setBounds (0, 0, 800, 600);
        dialog.onConfirm = [this] (const juce::String& t)
        {
            ++confirms;
            text = t;
        };
        dialog.onCancel = [this]
        { ++cancels; };
        dialog.onPrimary = [this]
        { ++primaries; };
        dialog.onSecondary = [this]
        { ++secondaries; };
    }

    PromptDialog dialog;
    juce::Component other;
    int confirms = 0, cancels = 0, primaries = 0, secondaries = 0;
    juce::String text;
};

// Cancelling depends on the mode: the text card calls onCancel, the info card calls onSecondary.
// Neither may call the other's callback, a confirm or a primary.
TEST_F (PromptDialogTest, EveryRouteOfDismissalCallsExactlyOneCancelAndHides)
{
    using Route = std::function<void (PromptDialog&)>;
    // The two clicks miss the card in different ways: 5, 5 is off it in both directions, while
    // 400, 595 is in line with it across but beneath it.
    const std::pair<const char*, Route> routes[] = {
        { "Escape on the card", [] (PromptDialog& d)
          { EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "Escape in the field", [] (PromptDialog& d)
          {
              d.textField.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              pump (20); // the field reports its keys through a posted message
          } },
        { "Cancel button", [] (PromptDialog& d)
          { d.cancelButton.onClick(); } },
        { "click on the dimmed area", [] (PromptDialog& d)
          { d.mouseDown (mouseAt (d, { 5.0f, 5.0f })); } },
        { "click below the card", [] (PromptDialog& d)
          { d.mouseDown (mouseAt (d, { 400.0f, 595.0f })); } },
    };
    for (bool info : { false, true })
        for (const auto& [name, route] : routes)
        {
            // The dialog is reused for all ten rounds, so the counters start from zero each time
            // and a second call in one round would show.
            confirms = cancels = primaries = secondaries = 0;
            if (info)
                dialog.showInfo ("Crashed", "Send a report?", "Send", "Not now");
            else
                dialog.show ("Save Layout As", "Name this layout", "My Layout", "Save");
            ASSERT_TRUE (dialog.isVisible());
            route (dialog);
            EXPECT_FALSE (dialog.isVisible()) << name;
            EXPECT_EQ (cancels, info ? 0 : 1) << name;
            EXPECT_EQ (secondaries, info ? 1 : 0) << name;
            EXPECT_EQ (confirms + primaries, 0) << name;
        }
}

TEST_F (PromptDialogTest, ConfirmingPassesTheTrimmedTextAndInfoCallsThePrimary)
{
    // The field takes the text with its spaces; trimming happens on confirming, which turns "
    // Evening set \t" into "Evening set".
    dialog.show ("Rename Layout", "", "  Evening set \t", "Rename");
    EXPECT_EQ (dialog.confirmButton.getButtonText(), "Rename");
    EXPECT_EQ (dialog.cancelButton.getButtonText(), "Cancel");
    dialog.textField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump (20);
    EXPECT_EQ (confirms, 1);
    EXPECT_EQ (text, "Evening set");
    EXPECT_FALSE (dialog.isVisible());

    // A text of only spaces still confirms, as the empty string. It brings the count of confirms
    // to two, which the info part below relies on.
    dialog.show ("Rename Layout", "", "   ", "Rename");
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (text, "") << "an empty name is passed on for the caller to refuse";

    dialog.show ("Rename Layout", "", "x", "Rename");
    // Keys the dialog has no use for give false, so that they can travel on to a parent. Return
    // counts only without modifiers.
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (dialog.isVisible());
    dialog.mouseDown (mouseAt (dialog, dialog.cardBounds().getCentre().toFloat()));
    EXPECT_TRUE (dialog.isVisible()) << "a press inside the card does nothing";

    dialog.showInfo ("Microphone", "Allow access?", "Open settings", "Later");
    EXPECT_FALSE (dialog.textField.isVisible());
    dialog.confirmButton.onClick();
    EXPECT_EQ (primaries, 1);
    // Still two: confirming an info card goes to the primary action and leaves onConfirm alone.
    EXPECT_EQ (confirms, 2);

    PromptDialog bare; // no callbacks: it still hides
    bare.show ("T", "", "", "OK");
    bare.confirm();
    EXPECT_FALSE (bare.isVisible());
    bare.showInfo ("T", "", "A", "B");
    bare.cancel();
    EXPECT_FALSE (bare.isVisible());
}

// If the dialog hid itself after the callback instead of before it, the card shown by the callback
// would vanish at once.
TEST_F (PromptDialogTest, ACallbackMayShowTheDialogAgain)
{
    int asked = 0;
    dialog.onConfirm = [&] (const juce::String& name)
    {
        // The first confirm arrives with an empty name and reopens the dialog with a suggestion.
        // The second arrives with "My Layout" and lets it stay closed.
        if (++asked == 1 && name.isEmpty())
            dialog.show ("Save Layout As", "A name is needed", "My Layout", "Save");
    };
    dialog.show ("Save Layout As", "", "", "Save");
    dialog.confirm();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.messageLabel.getText(), "A name is needed");
    EXPECT_EQ (dialog.textField.getText(), "My Layout");
    dialog.confirm();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (asked, 2);

    // Every route hides first: a primary or secondary action may open the next card.
    dialog.onPrimary = [&]
    { dialog.showInfo ("Step 2", "", "Next", "Back"); };
    dialog.onSecondary = [&]
    { dialog.show ("Rename Layout", "", "Evening", "Rename"); };
    dialog.showInfo ("Step 1", "", "Next", "Skip");
    // The mode changes along this chain: the primary action opens another info card, its cancel
    // runs the secondary action, which opens a text card, and cancelling that calls onCancel.
    dialog.confirm();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.titleLabel.getText(), "Step 2");
    dialog.cancel();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_FALSE (dialog.infoMode);
    EXPECT_EQ (dialog.textField.getText(), "Evening");
    dialog.onCancel = [&]
    { dialog.show ("Again", "", "", "Save"); };
    dialog.cancel();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.titleLabel.getText(), "Again");
}

// The card is at most 420 wide and otherwise leaves 32 pixels at each side, but never goes below
// 240: 400 - 64 = 336, 304 - 64 = 240, and 200 - 64 = 136 becomes 240. Its height stays 200, so a
// window 150 high puts it at y = (150 - 200) / 2 = -25. Cancel is 96 wide where there is room; in
// a 240 card it gets 240 - 48 - 96 - 10 = 86.
TEST_F (PromptDialogTest, TheTextCardIsCentredAndKeepsItsMinimumInANarrowWindow)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> card;
        int cancelWidth;
    };
    const Case cases[] = {
        { 800, 600, { 190, 200, 420, 200 }, 96 },
        { 400, 300, { 32, 50, 336, 200 }, 96 },
        { 304, 300, { 32, 50, 240, 200 }, 86 },
        { 200, 150, { -20, -25, 240, 200 }, 86 }, // overflows the window
    };
    for (const auto& c : cases)
    {
        dialog.setSize (c.w, c.h);
        dialog.show ("Save Layout As", "", "My Layout", "Save");
        SCOPED_TRACE (c.w);
        const auto card = dialog.cardBounds();
        EXPECT_EQ (card, c.card);
        EXPECT_EQ (dialog.textField.getBounds(), juce::Rectangle<int> (card.getX() + 24, card.getY() + 90, card.getWidth() - 48, 38));
        // The offset of 120 is the 24 pixel margin plus the button's width of 96.
        EXPECT_EQ (dialog.confirmButton.getBounds(), juce::Rectangle<int> (card.getRight() - 120, card.getY() + 142, 96, 34));
        EXPECT_EQ (dialog.cancelButton.getWidth(), c.cancelWidth);
        EXPECT_EQ (dialog.cancelButton.getRight(), dialog.confirmButton.getX() - 10);
    }
}

TEST_F (PromptDialogTest, TheInfoCardGrowsWithItsMessageAndKeepsButtonsAtTheBottom)
{
    dialog.showInfo ("Crashed", "Short.", "Send", "Not now");
    // Kept as the yardstick, since the height of a line depends on the font and cannot be written
    // as a fixed number.
    const int oneLine = dialog.infoHeight;
    const auto shortCard = dialog.cardBounds();
    EXPECT_EQ (shortCard.getHeight(), oneLine);
    EXPECT_EQ (dialog.confirmButton.getBottom(), shortCard.getBottom() - 22);

    dialog.showInfo ("Crashed", "Tonarium closed unexpectedly last time.\nA report helps us fix it.\nNothing else is sent.", "Send", "Not now");
    const auto tallCard = dialog.cardBounds();
    EXPECT_GT (dialog.infoHeight, oneLine + 20) << "two more lines";
    EXPECT_EQ (tallCard.getWidth(), 460);
    EXPECT_EQ (dialog.confirmButton.getBottom(), tallCard.getBottom() - 22);
    // The offset comes to 304 from the card's left edge; with the width of 132 the button ends at
    // 436, which leaves the 24 pixel margin in a card of 460.
    EXPECT_EQ (dialog.confirmButton.getBounds(), juce::Rectangle<int> (tallCard.getX() + 24 + 460 - 180, dialog.confirmButton.getY(), 132, 36));
    EXPECT_EQ (dialog.cancelButton.getRight(), dialog.confirmButton.getX() - 10);
    // The message gets the card's height less 138 pixels, so all growth of the card goes to the
    // text.
    EXPECT_EQ (dialog.messageLabel.getHeight() - (tallCard.getHeight() - 140), 2);

    // A message far taller than the window: everything shrinks to the budget, never below zero.
    dialog.setSize (300, 200);
    juce::String huge;
    for (int i = 0; i < 200; ++i)
        huge << "line " << i << "\n";
    // Two hundred lines cannot fit in 200 pixels, so the card has to be limited and its parts must
    // still stay inside it.
    dialog.showInfo ("Crashed", huge, "Send", "Not now");
    for (auto* c : std::initializer_list<juce::Component*> { &dialog.titleLabel, &dialog.messageLabel, &dialog.confirmButton, &dialog.cancelButton })
    {
        EXPECT_GE (c->getWidth(), 0);
        EXPECT_GE (c->getHeight(), 0);
        EXPECT_LE (c->getBottom(), dialog.cardBounds().getBottom());
    }
}

TEST_F (PromptDialogTest, TheFieldHasFocusWithItsTextSelectedAfterTheOpeningEvent)
{
    // The keyboard focus follows the display's active window, which other tests' windows take.
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs the display to itself: ctest runs it alone as window.prompt_focus";

    juce::Component window;
    // Keyboard focus needs a real window on the desktop, so the dialog is placed in one here,
    // unlike in the tests above.
    window.setBounds (50, 50, 800, 600);
    window.addChildComponent (dialog);
    window.addToDesktop (0);
    window.setVisible (true);
    dialog.show ("Save Layout As", "", "My Layout", "Save");
    other.setBounds (0, 0, 10, 10);
    window.addAndMakeVisible (other);
    other.setWantsKeyboardFocus (true);
    other.grabKeyboardFocus(); // the rest of the opening event moves the focus away
    // The dialog takes the focus through a later message, so it wins over the grab just made only
    // after the loop has run.
    pump (50);
    EXPECT_TRUE (dialog.textField.hasKeyboardFocus (false));
    EXPECT_EQ (dialog.textField.getHighlightedText(), "My Layout");
    window.removeChildComponent (&dialog);
}
} // namespace

// The card takes the colours of the window it is laid over, and follows a theme change there
// when the window sends its look-and-feel change. Its field sits on the look's field colour, as
// every other text field does, not on the faceplate (pure white on the light card, pure black in
// the dark theme).
TEST_F (PromptDialogTest, TheCardTakesTheColoursOfItsWindow)
{
    LookContextParent window;
    // Compares the dialog with a given theme, so the same checks serve before and after the
    // change. The field's colour is read as painted, and the two theme colours must differ for
    // that to prove anything.
    const auto expectColours = [this, &window] (const Theme& theme)
    {
        EXPECT_EQ (dialog.titleLabel.findColour (juce::Label::textColourId), juce::Colour (theme.textPrimary));
        EXPECT_EQ (dialog.messageLabel.findColour (juce::Label::textColourId), juce::Colour (theme.textSecondary));
        EXPECT_EQ (dialog.textField.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (theme.accent));
        ASSERT_NE (theme.bgElevated, theme.faceplate);
        EXPECT_EQ (fieldFace (window, dialog.textField), juce::Colour (theme.bgElevated));
    };

    window.context.setTheme (Theme::make (Theme::Mode::light, AccentPaint { 0xFF3366FF, {} }));
    window.setSize (800, 600);
    window.addChildComponent (dialog);
    dialog.show ("Rename layout", {}, "Mine", "Rename");
    {
        SCOPED_TRACE ("laid over a light window");
        expectColours (window.context.theme());
    }
    window.context.setTheme (Theme::make (Theme::Mode::dark, {}));
    // The dialog is not shown again in between: the new colours have to reach it through this
    // call, which JUCE passes on to the child components.
    window.sendLookAndFeelChange();
    {
        SCOPED_TRACE ("the window turned dark");
        expectColours (window.context.theme());
    }
    // The dialog belongs to the fixture and outlives this local window, so it is taken out first.
    window.removeChildComponent (&dialog);
}
