#pragma once

#include "look/IconTextButton.h"
#include "look/KeyboardFocusMark.h"
#include "look/ToggleSwitch.h"
#include "online/BugReporter.h"

#include <functional>

/** The in-window form in which the user describes a problem and sends it: over the whole
    window, a dimmed backdrop and a centred card with a title, a hint, the description, an
    optional e-mail, a switch that attaches the diagnostic log with a button that shows the log
    in the file manager, a privacy note, a status line and two buttons. It takes every click
    while it shows, so nothing behind it reacts.

    The window owns one dialog for its whole life; text the user has not sent survives closing
    and reopening. [[ message_thread ]]
*/
class BugReportDialog : public juce::Component
{
public:
    enum class Phase
    {
        editing,
        sending,
        done
    };

    static constexpr int kMaxDescriptionChars = 5000;
    static constexpr int kMaxEmailChars = 254;
    static constexpr juce::uint32 kOkColour = 0xFF3DDC8A; // the status line when nothing failed

    BugReportDialog();
    ~BugReportDialog() override;

    /** The window's facts, asked once per send; the report carries void without it. */
    std::function<juce::DynamicObject::Ptr()> systemInfoProvider;

    /** Shows a file in the file manager (the folder when it is one); tests look instead. */
    std::function<void (const juce::File&)> reveal = [] (const juce::File& file)
    { file.revealToUser(); };

    /** Opens the dialog. A prefill goes only into an empty field, so text typed earlier stays. */
    void show (const juce::String& contactEmail, const juce::String& description);

    /** Checks the text and sends the report; does nothing unless editing. */
    void send();

    /** Hides the dialog. After a report went out it also starts the next one: the description
        and the status line are cleared, the e-mail and the switch stay. A report being sent
        keeps going and its answer still reaches the hidden dialog. */
    void dismiss();

    /** Switches what the card shows: everything editable, read-only while sending, or only the
        outcome and "Close" once done. */
    void setPhase (Phase p);

    /** Shows a report's outcome: done when it was sent, else back to editing with the sentence
        as an error. The answer of every send arrives here. */
    void showResult (const BugReporter::Result& result);

    /** Takes the keyboard back for the description when something outside the dialog holds it,
        while editing. Once a frame. */
    void keepTypingFocus();

    Phase phase() const { return currentPhase; }
    bool statusIsError() const { return statusError; }

    /** The card in the dialog's coordinates for the current size and phase. */
    juce::Rectangle<int> cardBounds() const;

    /** How long a send waits for the service. */
    int requestTimeoutMs = BugReporter::kRequestTimeoutMs;

    juce::Label titleLabel, subtitleLabel;
    juce::TextEditor descriptionEditor, emailEditor;
    ToggleSwitch includeLogSwitch;
    juce::Label includeLogLabel;
    IconTextButton revealLogButton { "Reveal log" };
    juce::Label noteLabel, statusLabel;
    IconTextButton cancelButton { "Cancel" }, sendButton { "Send report" };

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Tab walks the card's controls only, with a visible mark on the one it reached. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    const KeyboardFocusMark& keyboardMark() const noexcept { return focusMark; }
    void resized() override;

private:
    void setStatus (const juce::String& text, bool isError);
    /** The status line as it stands before a send: empty, or why this build cannot send. */
    void showServiceNotice();
    void applyStyle();
    void updateSendButton();
    void takeTypingFocus();
    void revealLog();

    Phase currentPhase = Phase::editing;
    bool statusError = false;
    BugReporter::AliveFlag alive = std::make_shared<std::atomic<bool>> (true);

    KeyboardFocusMark focusMark { *this }; // after the controls it watches

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BugReportDialog)
};
