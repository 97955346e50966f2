#pragma once

#include "look/IconTextButton.h"
#include "look/KeyboardFocusMark.h"

#include <functional>

/** The main window's in-window modal card: laid over the whole window, it dims everything
    behind it and shows a centred card. In text mode it asks for a name (title, message, one
    field, "Cancel" and a confirm button); in info mode it shows a longer message with a primary
    and a secondary button. Each dismissal hides the card before it calls exactly one callback,
    so a callback may show the card again. [[ message_thread ]]
*/
class PromptDialog : public juce::Component
{
public:
    PromptDialog();

    std::function<void (const juce::String& text)> onConfirm; // text mode: confirmed (trimmed)
    std::function<void()> onCancel;                           // text mode: cancelled
    std::function<void()> onPrimary;                          // info mode: primary button
    std::function<void()> onSecondary;                        // info mode: secondary or dismissal

    bool infoMode = false;
    int infoHeight = 240; // card height in info mode, measured by layout

    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextEditor textField;
    IconTextButton cancelButton { "Cancel" };
    IconTextButton confirmButton { "Save" };

    void show (const juce::String& title, const juce::String& message, const juce::String& text, const juce::String& confirmLabel);
    void showInfo (const juce::String& title, const juce::String& message, const juce::String& primaryLabel, const juce::String& secondaryLabel);

    void confirm();
    void cancel();

    /** The card in the dialog's coordinates, for the current mode and size. */
    juce::Rectangle<int> cardBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Tab walks the card's controls only, with a visible mark on the one it reached. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    const KeyboardFocusMark& keyboardMark() const noexcept { return focusMark; }
    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the card takes the colours and fonts of its new surroundings

    /** Gives the name field the keyboard, the window's and the system's, while the card asks
        for a name. */
    void takeTypingFocus();

    /** Takes the keyboard back for the name field when something outside the card holds it,
        while the card asks for a name. Once a frame. */
    void keepTypingFocus();

private:
    void applyLook(); // the colours and fonts of the look the card stands in
    void openCard();
    void layoutInfo();

    KeyboardFocusMark focusMark { *this }; // after the controls it watches

    JUCE_DECLARE_WEAK_REFERENCEABLE (PromptDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptDialog)
};
