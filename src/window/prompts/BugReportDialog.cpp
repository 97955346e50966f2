/*
 * Collects a problem description, sends it through BugReporter and shows the outcome, all in one
 * card painted over the window. The current phase steers everything: send() moves from editing to
 * sending, showResult() moves on to done or back to editing, and dismiss() turns done into editing
 * again. setPhase() is the one place that changes it, and it also updates which controls show,
 * which are editable, and the layout. The answer comes back later through a callback, so the
 * dialog may be hidden or destroyed by then. The status line and its error flag are changed
 * together in setStatus().
 */
#include "window/prompts/BugReportDialog.h"

#include "base/RegularFile.h"
#include "base/TonariumLog.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "window/prompts/TypingFocus.h"

namespace
{
// cardBounds takes 48 off the window's width, 24 on each side. The card therefore follows windows
// from 328 to 568 wide and stays between 280 and 520.
constexpr int kReportCardMinWidth = 328 - 48; // a narrower window still gets a readable card
constexpr int kReportCardMaxWidth = 568 - 48;
constexpr int kReportCardMinHeight = 160;
constexpr int kReportCardFullHeight = 470;
constexpr int kReportCardDoneHeight = 160;
constexpr int kReportPadding = 24;
constexpr float kReportCardCorner = 10.0f;
constexpr juce::uint8 kReportBackdropAlpha = 200;

const char* const kReportEmptyDescription = "Please describe the problem first.";
const char* const kReportBadEmail = "That email address doesn't look right.";
} // namespace

BugReportDialog::BugReportDialog()
{
    setVisible (false);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setInterceptsMouseClicks (true, true);

    titleLabel.setText ("Report a bug", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    subtitleLabel.setText ("What happened, and what did you expect? Steps to reproduce help most.", juce::dontSendNotification);
    subtitleLabel.setJustificationType (juce::Justification::topLeft);
    includeLogLabel.setText ("Include recent diagnostic log", juce::dontSendNotification);
    includeLogLabel.setJustificationType (juce::Justification::centredLeft);
    // The dash is written as UTF-8 bytes, which a plain juce::String literal would not decode.
    noteLabel.setText (juce::String::fromUTF8 ("Sends your message, email (if given), app/OS/audio details and, if ticked, the last part of the log \xe2\x80\x94 never audio, MIDI or your layouts."), juce::dontSendNotification);
    noteLabel.setJustificationType (juce::Justification::topLeft);
    // At full scale the label wraps its text over lines rather than squeezing the letters
    // together.
    noteLabel.setMinimumHorizontalScale (1.0f);
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setScrollbarsShown (true);
    descriptionEditor.setInputRestrictions (kMaxDescriptionChars);
    descriptionEditor.setIndents (10, 8);
    descriptionEditor.setTextToShowWhenEmpty ("Describe the problem...", {});
    emailEditor.setMultiLine (false);
    emailEditor.setInputRestrictions (kMaxEmailChars);
    emailEditor.setIndents (10, 8);
    emailEditor.setTextToShowWhenEmpty ("Email (optional, so we can reply)", {});

    includeLogSwitch.on = true;
    revealLogButton.style = IconTextButton::outline;
    cancelButton.style = IconTextButton::outline;
    sendButton.style = IconTextButton::filled;

    // Typing answers a complaint such as a missing description, so an error gives way to the
    // service notice, which is empty when this build can send.
    descriptionEditor.onTextChange = [this]
    {
        if (statusError)
            showServiceNotice();
        updateSendButton();
    };
    // A focused text editor consumes Escape itself, so keyPressed would not see it; both fields
    // pass it on by hand.
    descriptionEditor.onEscapeKey = [this]
    { dismiss(); };
    emailEditor.onEscapeKey = [this]
    { dismiss(); };
    emailEditor.onReturnKey = [this]
    { send(); };
    revealLogButton.onClick = [this]
    { revealLog(); };
    cancelButton.onClick = [this]
    { dismiss(); };
    sendButton.onClick = [this]
    { send(); };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &subtitleLabel, &descriptionEditor, &emailEditor, &includeLogSwitch, &includeLogLabel, &revealLogButton, &noteLabel, &statusLabel, &cancelButton, &sendButton })
        addAndMakeVisible (child);

    // Styled first, then put into the editing phase, which lays the card out and leaves Send
    // disabled because the description is still empty.
    applyStyle();
    setPhase (Phase::editing);
}

BugReportDialog::~BugReportDialog()
{
    // An answer still in flight must never reach a dialog that is gone.
    alive->store (false);
}

void BugReportDialog::show (const juce::String& contactEmail, const juce::String& description)
{
    if (descriptionEditor.isEmpty() && description.isNotEmpty())
    {
        // Set without a change message, so onTextChange does not run and the Send button has to be
        // updated here.
        descriptionEditor.setText (description, false);
        descriptionEditor.moveCaretToEnd();
        updateSendButton();
    }
    if (emailEditor.isEmpty() && contactEmail.isNotEmpty())
        emailEditor.setText (contactEmail, false);

    // A build that cannot send says so before anything is typed, not only after Send.
    if (currentPhase == Phase::editing && BugReporter::unavailableReason().isNotEmpty())
        showServiceNotice();

    setVisible (true);
    // Asks for the focus only when the dialog is really on screen; being visible is not enough
    // while a parent is hidden.
    toFront (isShowing());
    resized();

    takeTypingFocus();
    // The click or menu that opened the dialog may still move the focus; take it once that passed.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BugReportDialog> (this)]
                                     {
                                         // The dialog may be destroyed before the message loop
                                         // gets to this call; the pointer is null then.
                                         if (safe != nullptr)
                                             safe->takeTypingFocus(); });
}

// Acts only when the focus has left the dialog, so a user typing in the e-mail field is not pulled
// back to the description.
void BugReportDialog::keepTypingFocus()
{
    if (TypingFocus::isOutside (*this))
        takeTypingFocus();
}

void BugReportDialog::takeTypingFocus()
{
    if (! isShowing() || currentPhase != Phase::editing)
        return;

    TypingFocus::claimWindow (*this);
    descriptionEditor.grabKeyboardFocus();
}

void BugReportDialog::send()
{
    if (currentPhase != Phase::editing)
        return;

    // The disabled button does not cover Return in the e-mail field or the keyboard shortcut, so
    // blank text is checked here too. Spaces and line breaks alone count as empty.
    const auto description = descriptionEditor.getText().trim();
    if (description.isEmpty())
    {
        setStatus (kReportEmptyDescription, true);
        return;
    }
    const auto email = emailEditor.getText().trim();
    // The address is optional and only looked at for an @, so "name" is refused while an empty
    // field passes.
    if (email.isNotEmpty() && ! email.containsChar ('@'))
    {
        setStatus (kReportBadEmail, true);
        return;
    }

    juce::var info;
    // Info stays void when there is no provider or it returns null. The var holds its own
    // reference, so the facts outlive the pointer returned here.
    if (systemInfoProvider != nullptr)
        if (auto facts = systemInfoProvider())
            info = juce::var (facts.get());

    // Set before submitting, so a second send is ignored from here on and the answer cannot be
    // overwritten by the sending phase.
    setPhase (Phase::sending);
    // Two guards cover a dialog destroyed in the meantime: the shared flag, which the destructor
    // sets to false, and the safe pointer the callback checks.
    BugReporter::submit (
        { description, email, info, includeLogSwitch.on }, alive, [safe = juce::Component::SafePointer<BugReportDialog> (this)] (BugReporter::Result result)
        {
                             if (safe != nullptr)
                                 safe->showResult (result); },
        requestTimeoutMs);
}

void BugReportDialog::showResult (const BugReporter::Result& result)
{
    const bool sent = result.status == BugReporter::Status::sent;
    // After a failure the fields are editable again with their text untouched, so the user can
    // simply press Send once more.
    setPhase (sent ? Phase::done : Phase::editing);
    setStatus (result.message, ! sent);
    resized();
}

void BugReportDialog::dismiss()
{
    setVisible (false);
    // Leaving while editing or sending only hides the dialog; nothing is cleared, and a running
    // request goes on.
    if (currentPhase != Phase::done)
        return;

    descriptionEditor.clear(); // and its undo history: the sent text is gone for good
    setStatus ({}, false);
    // Comes after the clearing, because setPhase updates the Send button from the description as
    // it then is.
    setPhase (Phase::editing);
}

void BugReportDialog::setPhase (Phase p)
{
    // editing: everything editable; sending: read-only while the request runs; done: only the
    // title, the status line and "Close".
    currentPhase = p;
    const bool editing = p == Phase::editing, done = p == Phase::done;

    for (auto* part : std::initializer_list<juce::Component*> { &subtitleLabel, &descriptionEditor, &emailEditor, &includeLogSwitch, &includeLogLabel, &revealLogButton, &noteLabel })
        part->setVisible (! done);
    descriptionEditor.setReadOnly (! editing);
    emailEditor.setReadOnly (! editing);
    includeLogSwitch.setEnabled (editing);

    sendButton.setVisible (! done);
    sendButton.setButtonText (p == Phase::sending ? "Sending..." : "Send report");
    cancelButton.setButtonText (done ? "Close" : "Cancel");
    updateSendButton();

    // Only sending clears the status line. For the other phases the caller sets the text, or what
    // stood there remains.
    if (p == Phase::sending)
        setStatus ({}, false);

    // The card's height depends on the phase while the dialog's own size stays the same, so JUCE
    // would not lay it out or repaint it by itself.
    resized();
    repaint();
}

void BugReportDialog::showServiceNotice()
{
    const auto reason = BugReporter::unavailableReason();
    setStatus (reason, reason.isNotEmpty());
}

void BugReportDialog::setStatus (const juce::String& text, bool isError)
{
    // Remembered so that applyStyle can pick the right colour again when the theme changes, and so
    // that typing knows whether there is an error to clear.
    statusError = isError;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, isError ? juce::Colour (LookContext::of (*this).theme().danger) : juce::Colour (kOkColour));
}

void BugReportDialog::updateSendButton()
{
    sendButton.setEnabled (currentPhase == Phase::editing && descriptionEditor.getText().trim().isNotEmpty());
}

void BugReportDialog::revealLog()
{
    const auto log = TonariumLog::logFile();
    if (log == juce::File() || reveal == nullptr)
        return;
    // When the log fails the check, its folder is shown instead.
    reveal (RegularFile::check (log) ? log : log.getParentDirectory());
}

void BugReportDialog::applyStyle()
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    const juce::Colour primary (theme.textPrimary);

    titleLabel.setFont (look.uiFont (17.0f, 600));
    titleLabel.setColour (juce::Label::textColourId, primary);
    subtitleLabel.setFont (look.uiFont (13.0f, 400));
    subtitleLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    includeLogLabel.setFont (look.uiFont (13.0f, 400));
    includeLogLabel.setColour (juce::Label::textColourId, primary);
    noteLabel.setFont (look.uiFont (12.0f, 400));
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textTertiary));
    statusLabel.setFont (look.uiFont (13.0f, 500));
    statusLabel.setColour (juce::Label::textColourId, statusError ? juce::Colour (theme.danger) : juce::Colour (kOkColour));

    for (auto* field : { &descriptionEditor, &emailEditor })
    {
        field->setFont (look.uiFont (14.0f, 400));
        // setFont alone affects only text typed afterwards; this restyles what is already in the
        // field.
        field->applyFontToAllText (field->getFont());
        HarmoLookAndFeel::applyFieldColours (*field, theme);
    }
    // The hints are set again so that they take the look's tertiary colour.
    descriptionEditor.setTextToShowWhenEmpty ("Describe the problem...", juce::Colour (theme.textTertiary));
    emailEditor.setTextToShowWhenEmpty ("Email (optional, so we can reply)", juce::Colour (theme.textTertiary));
}

void BugReportDialog::lookAndFeelChanged()
{
    applyStyle();
    resized();
    repaint();
}

void BugReportDialog::parentHierarchyChanged()
{
    // A component inherits its look from its parents, and the constructor styled the dialog before
    // it had any.
    applyStyle();
}

juce::Rectangle<int> BugReportDialog::cardBounds() const
{
    // In an 800 by 600 window the editing card is 520 by 470 at (140, 65); once done it is 160
    // high at y 220. The minimum sizes win over the margins, so in a window 300 wide the card
    // keeps its 280 and only 10 remain on each side.
    const int w = getWidth(), h = getHeight();
    const int cw = juce::jlimit (kReportCardMinWidth, kReportCardMaxWidth, w - 48);
    const int ch = juce::jmax (kReportCardMinHeight, juce::jmin (h - 32, currentPhase == Phase::done ? kReportCardDoneHeight : kReportCardFullHeight));
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void BugReportDialog::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    g.fillAll (juce::Colours::black.withAlpha (kReportBackdropAlpha));
    const auto card = cardBounds().toFloat();
    g.setColour (juce::Colour (theme.bgSurface));
    // The outline below is inset by half a pixel, so its one-pixel stroke falls on whole pixels.
    g.fillRoundedRectangle (card, kReportCardCorner);
    g.setColour (juce::Colour (theme.panelFloatBorder));
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f), juce::jmax (0.0f, card.getHeight() - 1.0f), kReportCardCorner, 1.0f);
}

// Places everything in one column inside the card: the buttons from the bottom, the title from the
// top, and the other rows in the space between. It reads the phase and the Send button's
// visibility, so setPhase sets both before calling it.
void BugReportDialog::resized()
{
    const auto card = cardBounds();
    const int x = card.getX() + kReportPadding, y = card.getY(), cc = card.getWidth() - 2 * kReportPadding, ch = card.getHeight();

    // Buttons, right-aligned in the column.
    const int buttonsY = y + ch - 58;
    int right = x + cc;
    // Once done, Send is hidden and takes no room, so Close moves to the right edge.
    if (sendButton.isVisible())
    {
        const int sendWidth = juce::jmin (cc, juce::jmax (sendButton.getIdealWidth(), 120));
        sendButton.setBounds (right - sendWidth, buttonsY, sendWidth, 36);
        // The gap is 10, or whatever is left of the column if that is less, so right never passes
        // x.
        right -= sendWidth + juce::jmin (10, right - sendWidth - x);
    }
    const int cancelWidth = juce::jmin (right - x, juce::jmax (cancelButton.getIdealWidth(), 96));
    cancelButton.setBounds (right - cancelWidth, buttonsY, juce::jmax (0, cancelWidth), 36);

    titleLabel.setBounds (x, y + 22, cc, 26);
    // The remaining parts are hidden in this phase and keep their old bounds until the next
    // layout.
    if (currentPhase == Phase::done)
    {
        statusLabel.setBounds (x, y + 54, cc, 40);
        return;
    }
    subtitleLabel.setBounds (x, y + 54, cc, 20);

    // The rest is cut from the bottom of the free height, so a short card squeezes the description.
    int r = ch - 154;
    // Cuts up to the given height off the bottom of the free space and returns what it really got,
    // so a card that is too short yields smaller rows, down to 0, and never a negative height.
    const auto take = [&r] (int height)
    {
        const int taken = juce::jmin (r, height);
        r -= taken;
        return taken;
    };
    // Top of the piece just cut, so it has to be read after its take() and before the next one. In
    // a 470 high card r starts at 316; the status line takes 20, leaving 296, and so sits at y +
    // 380.
    const auto row = [&r, y]
    { return y + 84 + r; };

    const int statusH = take (20);
    statusLabel.setBounds (x, row(), cc, statusH);
    take (6);
    const int noteH = take (34);
    noteLabel.setBounds (x, row(), cc, noteH);
    take (4);
    const int logH = take (30);
    const int logY = row();
    const int revealWidth = juce::jmax (revealLogButton.getIdealWidth(), 96);
    const int d = juce::jmin (cc, revealWidth);
    // A button that fits is right-aligned, as the last term is then 0. One wider than the column
    // keeps its width and sticks out equally on both sides.
    revealLogButton.setBounds (x + cc - d + (d - revealWidth) / 2, logY + (logH - 28) / 2, revealWidth, 28);
    const int switchShift = cc < 36 ? (36 - cc) / 2 : 0;
    includeLogSwitch.setBounds (x - switchShift, logY + (logH - 20) / 2, 36, 20);
    // The gap after the switch is 10, or less when the button leaves less room.
    const int labelX = x + 36 + juce::jmin (10, juce::jmax (0, revealLogButton.getX() - x - 36));
    includeLogLabel.setBounds (labelX, logY, juce::jmax (0, revealLogButton.getX() - labelX), logH);
    take (10);
    const int emailH = take (36);
    emailEditor.setBounds (x, row(), cc, emailH);
    take (10);
    // The rows and gaps above use 150, so the description gets the card's height minus 304: 166 at
    // 470. Below a height of 352 it is held at 48.
    descriptionEditor.setBounds (x, y + 84, cc, juce::jmax (r, 48));
}

bool BugReportDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // isCommandDown means Cmd on macOS and Ctrl elsewhere. The key counts as handled even while a
    // report is being sent, when send() ignores it.
    if (key.getKeyCode() == juce::KeyPress::returnKey && mods.isCommandDown())
    {
        if (currentPhase == Phase::done)
            dismiss();
        else
            send();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isAnyModifierKeyDown())
    {
        dismiss();
        return true;
    }
    // JUCE then offers the key to the parent component.
    return false;
}

std::unique_ptr<juce::ComponentTraverser> BugReportDialog::createKeyboardFocusTraverser()
{
    return focusMark.makeTraverser();
}
