/*
 * Drives the bug report dialog through its phases (editing, sending, done) against a loopback HTTP
 * server, and checks what the user sees and what reaches the server. A stalled server scenario
 * holds the answer until release(), which lets a test look at the sending phase; an answer without
 * an id leads back to editing with an error, and a number leads to done. Answers and field changes
 * arrive through the message loop, so tests pump it before they look. Other tests check the card's
 * layout, the log button and the painted colours in both themes.
 */
#include "WindowTestSupport.h"

#include "LocalHttpServer.h"
#include "base/TonariumLog.h"
#include "look/LookContext.h"
#include "online/BuildSettings.h"
#include "online/TonariumSupabase.h"
#include "support/LookContextParent.h"
#include "window/prompts/BugReportDialog.h"

namespace
{
using Phase = BugReportDialog::Phase;

constexpr const char* kEmptyDescription = "Please describe the problem first.";
constexpr const char* kBadEmail = "That email address doesn't look right.";

/** A dialog over an 800 x 600 window; reports go to a loopback server unless a test says not. */
class BugReportDialogTest : public WindowTest
{
protected:
    // The server has to be running before its base URL can be set as the service address. The
    // facts are fixed here so that a request body can be checked for a known version, "9.9.9".
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE (server.isRunning());
        BuildSettings::overrideSupabase (server.baseUrl(), "key");
        window.setSize (800, 600);
        window.addChildComponent (dialog);
        dialog.setBounds (window.getLocalBounds());
        dialog.systemInfoProvider = []
        {
            juce::DynamicObject::Ptr facts = new juce::DynamicObject();
            facts->setProperty ("appVersion", "9.9.9");
            return facts;
        };
    }

    // The override is static and would otherwise outlast the fixture, leaving later tests pointed
    // at a server that is gone.
    void TearDown() override { BuildSettings::overrideSupabase ({}, {}); }

    /** Types into a field as the keyboard does; the field reports changes through a posted call. */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
            field.keyPressed (juce::KeyPress (0, {}, c));
        pump (20);
    }

    /** Offers a key to a component and then to each parent, as the window's peer does. */
    static bool press (juce::Component& focused, const juce::KeyPress& key)
    {
        for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;
        return false;
    }

    // Sets both fields with change messages on, then pumps so that the dialog has handled them,
    // for example by updating the send button, before the test looks.
    void fill (const juce::String& description, const juce::String& email)
    {
        dialog.descriptionEditor.setText (description, true);
        dialog.emailEditor.setText (email, true);
        pump (20);
    }

    // Waits only for the sending phase to end, whatever the outcome. A report that is refused at
    // once never enters that phase and also gives true, so callers check the phase afterwards.
    bool sendAndWait()
    {
        dialog.send();
        return pumpUntil ([this]
                          { return dialog.phase() != Phase::sending; });
    }

    juce::Colour statusColour() const { return dialog.statusLabel.findColour (juce::Label::textColourId); }

    // Members are destroyed in reverse order, so the dialog goes before the window it is a child
    // of and before the server it talks to.
    LocalHttpServer server;
    juce::Component window;
    BugReportDialog dialog;
};
} // namespace

// The description must hold more than white space, and a non-blank e-mail must pass a loose check:
// "nobody.example.com" is refused, while "name@" goes out. Blank e-mail is allowed because the
// address is optional.
TEST_F (BugReportDialogTest, TheTextIsCheckedBeforeAnythingIsSent)
{
    struct Case
    {
        const char* description;
        const char* email;
        juce::String status; // empty: the report goes out
    };
    const Case cases[] {
        { "   \n ", "", kEmptyDescription },
        { "It froze", "nobody.example.com", kBadEmail },
        { "It froze", "name@", {} },
        { "It froze", "   ", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.description) + "|" + c.email);
        // The answer is held back, so the sending phase can still be seen after send() returns.
        server.setScenario ("stall");
        fill (c.description, c.email);
        EXPECT_EQ (dialog.sendButton.isEnabled(), juce::String (c.description).trim().isNotEmpty());
        // The server keeps the requests of earlier rows, so each row compares with the count at
        // its own start.
        const auto before = server.requests().size();
        // Called directly rather than through the button, so the refusal is tested even where the
        // button is disabled, as for the blank description.
        dialog.send();
        if (c.status.isNotEmpty())
        {
            EXPECT_EQ (dialog.phase(), Phase::editing);
            EXPECT_EQ (dialog.statusLabel.getText(), c.status);
            EXPECT_TRUE (dialog.statusIsError());
            EXPECT_EQ (dialog.descriptionEditor.getText(), c.description) << "the text stays for a retry";
            // Gives a request sent by mistake time to arrive before the count is compared.
            pump (100);
            EXPECT_EQ (server.requests().size(), before);
        }
        else
        {
            EXPECT_EQ (dialog.phase(), Phase::sending);
            ASSERT_TRUE (server.waitForRequests (before + 1, 10000));
            const auto body = juce::JSON::parse (server.requests().getLast()["body"].toString());
            EXPECT_EQ (body["p_description"].toString(), "It froze");
            // An e-mail of only spaces is sent as a null value, not as an empty or blank string;
            // "name@" is sent as typed.
            EXPECT_EQ (body["p_contact_email"], juce::String (c.email).trim().isEmpty() ? juce::var() : juce::var (c.email));
            EXPECT_EQ (body["p_app_version"].toString(), "9.9.9") << "the window's facts go with it";
            // Lets the held request finish, so the next row starts from the editing phase.
            server.release();
            ASSERT_TRUE (pumpUntil ([this]
                                    { return dialog.phase() == Phase::editing; }));
        }
        dialog.dismiss();
    }
}

TEST_F (BugReportDialogTest, AKeystrokeClearsAnErrorAndControlReturnSendsFromEitherField)
{
    server.setScenario ("stall");
    dialog.show ({}, {});
    // With both fields empty this is refused at once, which puts up the error that the next
    // keystroke must clear.
    dialog.send();
    ASSERT_TRUE (dialog.statusIsError());

    type (dialog.descriptionEditor, "x");
    EXPECT_FALSE (dialog.statusIsError());
    EXPECT_EQ (dialog.statusLabel.getText(), juce::String());
    EXPECT_EQ (statusColour(), juce::Colour (BugReportDialog::kOkColour));

    const juce::KeyPress controlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0);
    // The same report is sent from both fields in turn. This works because the released answer
    // carries no id, so the dialog returns to editing and keeps the "x".
    for (auto* field : { &dialog.descriptionEditor, &dialog.emailEditor })
    {
        EXPECT_TRUE (press (*field, controlReturn));
        EXPECT_EQ (dialog.phase(), Phase::sending);
        EXPECT_EQ (dialog.descriptionEditor.getText(), "x") << "no new line went in";
        server.release();
        ASSERT_TRUE (pumpUntil ([this]
                                { return dialog.phase() == Phase::editing; }));
        // Holds the next answer again; without it, the sending phase of the following send could
        // be over before it is checked.
        server.setScenario ("stall");
    }

    EXPECT_TRUE (press (dialog.emailEditor, juce::KeyPress (juce::KeyPress::returnKey)));
    pump (20); // the field reports Return through a posted call
    EXPECT_EQ (dialog.phase(), Phase::sending) << "Return in the e-mail sends";
    server.release();
    ASSERT_TRUE (pumpUntil ([this]
                            { return dialog.phase() == Phase::editing; }));

    // Plain Return is kept by the multi-line description and never reaches the dialog as a send,
    // so "x" becomes "x" plus a line break.
    press (dialog.descriptionEditor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (dialog.phase(), Phase::editing) << "Return in the description starts a line";
    EXPECT_EQ (dialog.descriptionEditor.getText(), "x\n");
}

// show() fills a field only while it is empty. The second call therefore changes neither the typed
// description nor the e-mail, although that address was itself a prefill.
TEST_F (BugReportDialogTest, PrefillsNeverOverwriteTypedText)
{
    dialog.show ("me@example.com", "Tonarium closed unexpectedly. ");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.emailEditor.getText(), "me@example.com");
    EXPECT_EQ (dialog.descriptionEditor.getText(), "Tonarium closed unexpectedly. ");
    // The caret stands behind the prefilled sentence, so the user can type on from there.
    EXPECT_EQ (dialog.descriptionEditor.getCaretPosition(), dialog.descriptionEditor.getTotalNumChars());
    EXPECT_TRUE (dialog.sendButton.isEnabled());

    // Set without a change message, so keeping the text cannot depend on the dialog having been
    // told of an edit.
    dialog.descriptionEditor.setText ("My own words", false);
    dialog.dismiss();
    dialog.show ("other@example.com", "Something else");
    EXPECT_EQ (dialog.emailEditor.getText(), "me@example.com");
    EXPECT_EQ (dialog.descriptionEditor.getText(), "My own words");
}

// One dialog goes through a failed report, a second try and the start of the next report. Each
// part relies on the text and phase that the part before it left, so the blocks cannot be
// reordered.
TEST_F (BugReportDialogTest, EachPhaseShowsItsParts)
{
    // Sending: read-only, the switch off limits, the button says so.
    server.setScenario ("stall");
    dialog.show ("me@example.com", "It froze");
    dialog.send();
    EXPECT_EQ (dialog.sendButton.getButtonText(), "Sending...");
    EXPECT_FALSE (dialog.sendButton.isEnabled());
    EXPECT_TRUE (dialog.descriptionEditor.isReadOnly());
    EXPECT_TRUE (dialog.emailEditor.isReadOnly());
    EXPECT_FALSE (dialog.includeLogSwitch.isEnabled());
    // A second send while the first is held must be ignored, which the request count below
    // confirms.
    dialog.send();
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.requests().size() > 0; }));
    pump (50); // room for a second request, were one sent
    EXPECT_EQ (server.requests().size(), 1) << "one report at a time";

    // Closing while sending only hides; the answer still reaches the dialog.
    dialog.dismiss();
    EXPECT_FALSE (dialog.isVisible());
    server.release();
    ASSERT_TRUE (pumpUntil ([this]
                            { return dialog.phase() != Phase::sending; }));
    EXPECT_EQ (dialog.phase(), Phase::editing) << "the stalled request was answered without an id";
    EXPECT_TRUE (dialog.statusIsError());
    EXPECT_EQ (dialog.statusLabel.getText(), "The server couldn't accept the report. Please try again later.");
    EXPECT_EQ (statusColour(), juce::Colour (LookContext::of (dialog).theme().danger));
    EXPECT_FALSE (dialog.descriptionEditor.isReadOnly());
    EXPECT_TRUE (dialog.sendButton.isEnabled());
    EXPECT_EQ (dialog.descriptionEditor.getText(), "It froze");

    // Sent: only the title, the status and "Close" remain, on a short card.
    server.answerWith (200, "17");
    // Empty prefills leave the fields alone, so this sends the "It froze" report that failed
    // before.
    dialog.show ({}, {});
    ASSERT_TRUE (sendAndWait());
    EXPECT_EQ (dialog.phase(), Phase::done);
    EXPECT_EQ (dialog.statusLabel.getText(), "Your report has been sent. We'll look into it.");
    EXPECT_EQ (statusColour(), juce::Colour (BugReportDialog::kOkColour));
    EXPECT_FALSE (dialog.sendButton.isVisible());
    EXPECT_FALSE (dialog.descriptionEditor.isVisible());
    EXPECT_EQ (dialog.cancelButton.getButtonText(), "Close");
    // The done card has the minimum card height of 160, as only three parts are left on it.
    EXPECT_EQ (dialog.cardBounds().getHeight(), 160);

    // Close starts the next report with the same e-mail.
    dialog.cancelButton.onClick();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.phase(), Phase::editing);
    EXPECT_EQ (dialog.descriptionEditor.getText(), juce::String());
    // Clearing the field has to drop its undo history too; otherwise undo would bring the sent
    // report back into the next one.
    dialog.descriptionEditor.undo();
    EXPECT_EQ (dialog.descriptionEditor.getText(), juce::String()) << "the sent text cannot be undone back";
    EXPECT_EQ (dialog.statusLabel.getText(), juce::String());
    EXPECT_EQ (dialog.emailEditor.getText(), "me@example.com");
    EXPECT_TRUE (dialog.includeLogSwitch.on);
    EXPECT_EQ (dialog.cancelButton.getButtonText(), "Cancel");
    // The description is empty again, and the button needs text in it to be enabled.
    EXPECT_FALSE (dialog.sendButton.isEnabled());
}

TEST_F (BugReportDialogTest, EscapeAndControlReturnCloseADoneReport)
{
    server.answerWith (200, "5");
    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0) })
    {
        // The prefill takes effect in the second round as well, because closing a done report
        // empties the description.
        dialog.show ({}, "Crashed");
        ASSERT_TRUE (sendAndWait());
        ASSERT_EQ (dialog.phase(), Phase::done);
        EXPECT_TRUE (press (dialog, key));
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (dialog.descriptionEditor.getText(), juce::String());
    }
    dialog.show ({}, "typed");
    // Escape with Shift is not a close key: neither the dialog nor its parent takes it, so press()
    // runs out of parents and gives false.
    EXPECT_FALSE (press (dialog, juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (dialog.isVisible());
}

TEST_F (BugReportDialogTest, WithoutServiceSettingsItSaysSoAndSendsNothing)
{
    // Removes the address that SetUp set. A build with settings of its own is still configured
    // after that, and then the case cannot be tested.
    BuildSettings::overrideSupabase ({}, {});
    if (TonariumSupabase::isConfigured())
        GTEST_SKIP() << "this build has service settings";

    dialog.show ({}, "It froze");
    // True here only means that the dialog is not stuck in sending; the text and the empty request
    // list show that nothing went out.
    ASSERT_TRUE (sendAndWait());
    EXPECT_EQ (dialog.phase(), Phase::editing);
    EXPECT_EQ (dialog.statusLabel.getText(), TonariumSupabase::kNotConfigured);
    EXPECT_TRUE (dialog.statusIsError());
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (BugReportDialogTest, WithoutServiceSettingsItSaysSoAsItOpensAndWhileTyping)
{
    BuildSettings::overrideSupabase ({}, {});
    if (TonariumSupabase::isConfigured())
        GTEST_SKIP() << "this build has service settings";

    dialog.show ({}, {});
    // The message stands there on opening, before any attempt to send.
    EXPECT_EQ (dialog.statusLabel.getText(), TonariumSupabase::kNotConfigured);
    EXPECT_TRUE (dialog.statusIsError());

    // Typing clears an error, but not this one: it still holds.
    dialog.send(); // refused: no description
    EXPECT_EQ (dialog.statusLabel.getText(), kEmptyDescription);
    // The keystroke removes the missing-description error, and the standing notice returns in its
    // place instead of an empty status.
    type (dialog.descriptionEditor, "x");
    EXPECT_EQ (dialog.statusLabel.getText(), TonariumSupabase::kNotConfigured);
    EXPECT_TRUE (dialog.sendButton.isEnabled());
}

namespace
{
/** Facts that fail as the report's job writes them, as anything the job calls might. */
class UnwritableFacts final : public juce::DynamicObject
{
public:
    // A plain clone would be an ordinary DynamicObject that writes without trouble, so a copy of
    // these facts has to be of this class to fail as well.
    Ptr clone() override { return new UnwritableFacts(); }
    void writeAsJSON (juce::OutputStream&, int, bool, int) override { throw std::runtime_error ("cannot be written"); }
};
} // namespace

TEST_F (BugReportDialogTest, AReportWhoseJobFailsStillEndsItsSending)
{
    // Replaces the fixture's facts, so the exception is thrown while the report is being written
    // and no request reaches the server.
    dialog.systemInfoProvider = []
    { return juce::DynamicObject::Ptr (new UnwritableFacts()); };
    dialog.show ({}, "It froze");
    // The exception must end in a normal return to editing; if it were lost, the phase would stay
    // at sending and this wait would run out.
    ASSERT_TRUE (sendAndWait()) << "still \"Sending...\"";
    EXPECT_EQ (dialog.phase(), Phase::editing);
    EXPECT_TRUE (dialog.statusIsError());
    EXPECT_FALSE (dialog.statusLabel.getText().isEmpty());
    EXPECT_EQ (dialog.descriptionEditor.getText(), "It froze"); // kept for another try
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (BugReportDialogTest, ADialogGoneBeforeTheAnswerIsNotCalled)
{
    server.setScenario ("stall");
    // A dialog of its own, so that it can be destroyed in the middle of the test.
    auto gone = std::make_unique<BugReportDialog>();
    gone->show ({}, "It froze");
    gone->send();
    // The request must have reached the server before the dialog goes, so that an answer is really
    // outstanding when it is freed.
    ASSERT_TRUE (server.waitForRequests (1, 10000));
    gone.reset();
    server.release();
    pump (300); // an answer delivered to the freed dialog would crash here (and under the sanitizers)
    SUCCEED();
}

// The card is at most 520 by 470 and otherwise leaves 24 pixels at each side and 16 above and
// below: 500 x 400 gives 452 x 368. At 300 x 150 that would be 252 x 118, so the minimum of 280 x
// 160 applies, and centring gives x = (300 - 280) / 2 = 10 and y = (150 - 160) / 2 = -5. A
// negative origin means that the card overflows the window evenly on both sides.
TEST_F (BugReportDialogTest, TheCardIsCentredAndNeverSmallerThan280By160)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> card;
    };
    const Case cases[] {
        { 800, 600, { 140, 65, 520, 470 } },
        { 500, 400, { 24, 16, 452, 368 } },
        { 300, 150, { 10, -5, 280, 160 } },
        { 200, 100, { -40, -30, 280, 160 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        dialog.setSize (c.width, c.height);
        EXPECT_EQ (dialog.cardBounds(), c.card);
    }
}

TEST_F (BugReportDialogTest, AFullCardStacksItsRowsFromTheBottom)
{
    dialog.show ({}, {});
    const auto card = dialog.cardBounds();
    // The content keeps 24 pixels free at each side. In the 800 x 600 window the card is at 140,
    // 65 and 520 wide, so left is 164 and the column is 472 wide.
    const int y = card.getY(), left = card.getX() + 24, column = card.getWidth() - 48;
    EXPECT_EQ (dialog.titleLabel.getBounds(), juce::Rectangle<int> (left, y + 22, column, 26));
    EXPECT_EQ (dialog.subtitleLabel.getBounds(), juce::Rectangle<int> (left, y + 54, column, 20));
    EXPECT_EQ (dialog.descriptionEditor.getBounds(), juce::Rectangle<int> (left, y + 84, column, 166));
    EXPECT_EQ (dialog.emailEditor.getBounds(), juce::Rectangle<int> (left, y + 260, column, 36));
    EXPECT_EQ (dialog.includeLogSwitch.getBounds(), juce::Rectangle<int> (left, y + 311, 36, 20));
    // The log switch and this button share a row: the button ends at 335 and the switch covers 311
    // to 331, so their middles agree to within a pixel.
    EXPECT_EQ (dialog.revealLogButton.getBottom(), y + 306 + 29);
    EXPECT_EQ (dialog.revealLogButton.getRight(), left + column);
    EXPECT_EQ (dialog.noteLabel.getY(), y + 340);
    EXPECT_EQ (dialog.statusLabel.getY(), y + 380);
    EXPECT_EQ (dialog.sendButton.getBounds().getY(), y + 412);
    EXPECT_EQ (dialog.sendButton.getRight(), left + column);
    EXPECT_EQ (dialog.cancelButton.getRight(), dialog.sendButton.getX() - 10);
}

TEST_F (BugReportDialogTest, RevealLogShowsTheLogOrItsFolderOnceTheFileIsGone)
{
    // The log must be set up first, since logFile() has to name a real file for the rest of the
    // test.
    TonariumLog::initialise();
    const auto log = TonariumLog::logFile();
    ASSERT_NE (log, juce::File());
    // Collects what the dialog asks to reveal, so no file manager opens during the test.
    juce::Array<juce::File> shown;
    dialog.reveal = [&shown] (const juce::File& file)
    { shown.add (file); };

    TonariumLog::write ("bug report test: the log exists");
    dialog.revealLogButton.onClick();
    // With the file gone, the second click has to fall back to the folder, the second entry
    // expected below.
    ASSERT_TRUE (log.deleteFile());
    dialog.revealLogButton.onClick();
    // Writing again puts the log back after the deletion above.
    TonariumLog::write ("bug report test: the log is back");
    EXPECT_EQ (shown, juce::Array<juce::File> ({ log, log.getParentDirectory() }));
}

namespace
{
/** The dialog shown over a window of its own in one theme. */
struct ShownInTheme
{
    // The theme is set before the dialog is added, so the dialog meets its colours on joining the
    // window. addChildComponent leaves it hidden; show() makes it visible, without which it would
    // be absent from the snapshot.
    explicit ShownInTheme (Theme::Mode mode)
    {
        window.context.setTheme (Theme::make (mode, {}));
        window.setSize (800, 600);
        window.addChildComponent (dialog);
        dialog.setBounds (window.getLocalBounds());
        dialog.show ({}, {});
    }

    juce::Image picture() { return window.createComponentSnapshot (window.getLocalBounds(), false); }

    LookContextParent window;
    BugReportDialog dialog;
};
} // namespace

// The fields sit on the look's field colour, as every other text field does, not on the
// faceplate (pure black in the dark theme, pure white in the light one).
TEST (BugReportDialogLook, TheFieldsTakeTheLooksFieldColourInBothThemes)
{
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        SCOPED_TRACE (mode == Theme::Mode::dark ? "dark" : "light");
        ShownInTheme shown (mode);
        const auto& theme = shown.window.context.theme();
        // If the two colours were equal, the pixel check below could not tell which one was used.
        ASSERT_NE (theme.bgElevated, theme.faceplate);
        const auto picture = shown.picture();
        for (const auto* field : { &shown.dialog.descriptionEditor, &shown.dialog.emailEditor })
        {
            // Inside the outline, right of any text.
            const auto inside = field->getBounds().getBottomRight() - juce::Point<int> (12, 12);
            // Reads the painted pixel rather than a colour setting, so it also covers what the
            // look really draws.
            EXPECT_EQ (picture.getPixelAt (inside.x, inside.y).getARGB(), theme.bgElevated);
            EXPECT_EQ (field->findColour (juce::TextEditor::outlineColourId).getARGB(), theme.border);
        }
    }
}

// Cancel takes the look's secondary button colours, as "Reveal log" beside it does, rather than
// the faceplate (pure black on the dark card).
TEST (BugReportDialogLook, CancelTakesTheLooksButtonColoursInBothThemes)
{
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        SCOPED_TRACE (mode == Theme::Mode::dark ? "dark" : "light");
        ShownInTheme shown (mode);
        const auto picture = shown.picture();
        // Reads the pixel x to the right of a button's left edge, at half its height, where the
        // rounded corners do not reach.
        const auto at = [&picture] (const juce::Component& button, int x)
        { return picture.getPixelAt (button.getX() + x, button.getBounds().getCentreY()); };
        for (const int x : { 0, 4 }) // the outline, then the face inside it, left of the text
        {
            SCOPED_TRACE (x);
            // "Reveal log" is the yardstick: both buttons must be painted alike, so no theme
            // colour is named here.
            EXPECT_EQ (at (shown.dialog.cancelButton, x), at (shown.dialog.revealLogButton, x));
        }
    }
}
