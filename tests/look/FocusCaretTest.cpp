/*
 * Checks that the caret the look gives to text editors runs its blink timer while its editor has
 * the keyboard focus and stops it otherwise, and that a caret without an owner blinks regardless.
 * The fixture puts an editor and a second focusable component in a desktop window. Blinking
 * depends on timers, so the tests pump the message loop for longer than a blink period where they
 * judge that it has started or stopped.
 */
#include "look/FocusCaret.h"
#include "look/HarmoLookAndFeel.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
// Searches depth first, since the editor keeps its caret inside inner components, not as a direct
// child; nullptr when there is none.
FocusCaret* findCaret (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* caret = dynamic_cast<FocusCaret*> (child))
            return caret;
        if (auto* found = findCaret (*child))
            return found;
    }
    return nullptr;
}

void pump (int ms)
{
    pumpMessagesUntil ([]
                       { return false; },
                       ms);
}

class FocusCaretTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor, added below, finds this look through its parent and gets its caret from it.
        window.setLookAndFeel (&look);
        window.setBounds (40, 40, 400, 120);
        editor.setBounds (10, 10, 200, 30);
        other.setBounds (10, 60, 200, 30);
        other.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (editor);
        window.addAndMakeVisible (other);
        // Keyboard focus needs a native window, which addToDesktop creates.
        window.addToDesktop (0);
        window.setVisible (true);
        editor.setText ("a caret is placed", false);
        editor.moveCaretToEnd();
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    // Declared first so that it is destroyed last, after the components that use it.
    HarmoLookAndFeel look;
    juce::Component window;
    juce::TextEditor editor;
    juce::Component other;
};

TEST_F (FocusCaretTest, AnEditorWithoutFocusKeepsNoTimerRunning)
{
    auto* caret = findCaret (editor);
    ASSERT_NE (caret, nullptr) << "the look hands text editors its own caret";
    ASSERT_FALSE (editor.hasKeyboardFocus (false));

    // Both edits make the editor place its caret, which must not start the timer without focus.
    editor.insertTextAtCaret ("!");
    editor.setCaretPosition (0);
    pump (FocusCaret::kBlinkMs + 100);
    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());
}

TEST_F (FocusCaretTest, ACaretWithoutAnOwnerBlinksForAsLongAsItLives)
{
    juce::Component holder;
    holder.setSize (100, 40);
    FocusCaret caret (nullptr);
    // Added hidden, so the visibility checked below comes from setCaretPosition.
    holder.addChildComponent (caret);

    caret.setCaretPosition ({ 5, 5, 8, 20 });
    EXPECT_TRUE (caret.isBlinking());
    EXPECT_TRUE (caret.isVisible()) << "placed anew, the caret shows at once";
    EXPECT_EQ (caret.getBounds(), juce::Rectangle<int> (5, 5, 2, 20));

    // Hidden and then shown again is one full blink; five periods leave room for a slow machine.
    ASSERT_TRUE (pumpMessagesUntil ([&caret]
                                    { return ! caret.isVisible(); },
                                    5 * FocusCaret::kBlinkMs));
    ASSERT_TRUE (pumpMessagesUntil ([&caret]
                                    { return caret.isVisible(); },
                                    5 * FocusCaret::kBlinkMs));
    EXPECT_TRUE (caret.isBlinking());
}

TEST_F (FocusCaretTest, FocusStartsTheBlinkingAndItsLossStopsIt)
{
    // The keyboard focus follows the display's active window, which other tests' windows take.
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs the display to itself: ctest runs it alone as look.caret_focus";

    auto* caret = findCaret (editor);
    ASSERT_NE (caret, nullptr);

    editor.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return editor.hasKeyboardFocus (false); }));
    EXPECT_TRUE (caret->isBlinking());
    ASSERT_TRUE (pumpMessagesUntil ([caret]
                                    { return ! caret->isVisible(); },
                                    5 * FocusCaret::kBlinkMs))
        << "a focused caret blinks";

    other.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return other.hasKeyboardFocus (false); }));
    // Outlasts a blink period, so a timer still running would have fired.
    pump (FocusCaret::kBlinkMs + 100);
    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());

    editor.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return editor.hasKeyboardFocus (false); }));
    EXPECT_TRUE (caret->isBlinking());
    // Shown at once, although the loss of focus had hidden it.
    EXPECT_TRUE (caret->isVisible());
}
} // namespace
