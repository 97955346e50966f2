/*
 * Queues permission refusals and crashes in the fixture, calls raise() and checks which card the
 * prompts controller shows, where it sits and what it says. The controller pulls its input through
 * the fixture's callbacks, so what is still in the request or the crash list tells whether it was
 * taken. The cards share one component, which has to be closed before another raise() can show the
 * next. Further cases cover the bug report dialog, the name prompt and the choice between two
 * desktop windows.
 */
#include "window/prompts/PromptsController.h"
#include "WindowTestSupport.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

namespace
{
/** A controller over an 800 x 600 window, its crashes handed out from a list the test fills. */
class PromptsControllerTest : public WindowTest
{
protected:
    // juce::Time counts months from 0, so the 2 in the crash time is March; the last argument
    // makes it local time.
    void SetUp() override
    {
        WindowTest::SetUp();
        window.setSize (800, 600);
        prompts.addTo (window);
        crash.when = juce::Time (2026, 2, 7, 9, 5, 0, 0, true);
    }

    juce::String cardTitle() { return prompts.promptCard().titleLabel.getText(); }

    PermissionRequest permissions;
    // Taken from the front by the crash callback below; a test reads its size to tell whether a
    // crash was consumed.
    juce::Array<TonariumCrashReports::Crash> pendingCrashes;
    TonariumCrashReports::Crash crash;
    juce::String sessionLayout = "Wide Layout";
    juce::Component window;
    // Declared last, so it is destroyed first: the window it was added to and the members its
    // callbacks use are still there.
    PromptsController prompts { [this]
                                { return permissions.takeWithReason(); },
                                [this] (TonariumCrashReports::Crash& out)
                                {
                                    // False leaves out untouched and means there is no crash to
                                    // show. Otherwise the crash is removed as it is copied out, so
                                    // one crash gives one card.
                                    if (pendingCrashes.isEmpty())
                                        return false;
                                    out = pendingCrashes.removeAndReturn (0);
                                    return true; },
                                [this] (BugReportFacts::Facts& facts)
                                { facts.layout = sessionLayout; } };
};
} // namespace

TEST_F (PromptsControllerTest, ThePermissionCardComesFirstAndNothingStacksOnAShowingCard)
{
    auto& card = prompts.promptCard();
    // Crash and refusal are both waiting before the first raise(), so the controller decides the
    // order, not the test.
    pendingCrashes.add (crash);
    permissions.report (Permission::screenRecording);

    prompts.raise();
    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (cardTitle(), juce::String ("Tonarium can't record video"));
    EXPECT_EQ (card.getBounds(), window.getLocalBounds());
    EXPECT_EQ (pendingCrashes.size(), 1) << "the crash waits";

    // A second refusal while the card shows waits for it to close.
    permissions.report (Permission::microphone);
    prompts.raise();
    EXPECT_EQ (cardTitle(), juce::String ("Tonarium can't record video"));
    // The microphone refusal is still in the request: raise() did not take it while the card was
    // up, so it is not lost.
    EXPECT_EQ (permissions.pending(), Permission::microphone);

    card.cancel();
    // The refusal reported last still goes ahead of the crash that has waited since the start.
    prompts.raise();
    EXPECT_EQ (cardTitle(), juce::String ("Tonarium can't use the audio input"));
    EXPECT_EQ (pendingCrashes.size(), 1);

    // With the bug-report dialog open the crash card waits too.
    card.cancel();
    prompts.showBugReport ({}, {});
    prompts.raise();
    EXPECT_FALSE (card.isVisible());
    // Closing the dialog is what frees the crash card; the raise() before it left the crash in the
    // list.
    prompts.bugReportDialog().dismiss();
    prompts.raise();
    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (cardTitle(), juce::String ("Tonarium closed unexpectedly"));
    EXPECT_TRUE (pendingCrashes.isEmpty());
}

TEST_F (PromptsControllerTest, ReportItOpensTheReportOverTheWindowKeepingTextAlreadyTyped)
{
    struct Case
    {
        juce::String typed, expectedDescription;
    };
    // Text already in the editor wins over the prepared sentence, which goes only into an empty
    // one. Its trailing space is part of the comparison.
    const Case cases[] {
        { "half a sentence", "half a sentence" },
        { {}, "Tonarium closed unexpectedly. What I was doing just before: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& report = prompts.bugReportDialog();
        // The round before leaves the dialog open, and an open dialog holds the crash card back,
        // so it is closed first.
        report.dismiss();
        // The false sets the text without a change notification.
        report.descriptionEditor.setText (c.typed, false);
        pendingCrashes.add (crash);
        prompts.raise();
        ASSERT_TRUE (prompts.cardShowing());

        prompts.promptCard().confirm();
        EXPECT_FALSE (prompts.cardShowing());
        EXPECT_TRUE (report.isVisible());
        EXPECT_EQ (report.descriptionEditor.getText(), c.expectedDescription);
        EXPECT_EQ (report.getBounds(), window.getLocalBounds());
    }
}

TEST_F (PromptsControllerTest, ANamePromptHandsOverTheTrimmedNameOnlyWhenConfirmed)
{
    juce::StringArray named;
    // Each confirmed name is appended, so the array shows how often the callback ran as well as
    // what it was given.
    const auto ask = [&]
    {
        prompts.askForName ("Save Layout As", "Name this layout", "My Layout", "Save", [&named] (const juce::String& name)
                            { named.add (name); });
    };

    ask();
    auto& card = prompts.promptCard();
    ASSERT_TRUE (prompts.cardShowing());
    EXPECT_EQ (cardTitle(), juce::String ("Save Layout As"));
    EXPECT_EQ (card.textField.getText(), juce::String ("My Layout"));
    EXPECT_EQ (card.getBounds(), window.getLocalBounds());
    // Two spaces on either side: only "Beta" may reach the callback.
    card.textField.setText ("  Beta  ");
    card.confirm();
    EXPECT_EQ (named, juce::StringArray ("Beta"));

    ask();
    card.cancel();
    EXPECT_FALSE (prompts.cardShowing());
    EXPECT_EQ (named, juce::StringArray ("Beta")) << "a cancelled prompt names nothing";
}

TEST_F (PromptsControllerTest, AShowingDialogFollowsTheWindowsSize)
{
    prompts.showBugReport ({}, {});
    window.setSize (1000, 700);
    // The window is a plain component here, so the test itself calls coverWindow() after resizing
    // from 800 x 600 to 1000 x 700.
    prompts.coverWindow();
    EXPECT_EQ (prompts.bugReportDialog().getBounds(), window.getLocalBounds());
    EXPECT_FALSE (prompts.cardShowing()) << "a hidden card stays hidden";
}

TEST_F (PromptsControllerTest, AReportCarriesTheMachineTheSessionAndItsCrashes)
{
    // Calls the dialog's provider directly. The layout in the result comes from the facts callback
    // of the fixture, so this covers that path as well.
    const auto info = prompts.bugReportDialog().systemInfoProvider();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getProperty ("layout").toString(), sessionLayout);
    EXPECT_EQ (info->getProperty ("appVersion").toString(), juce::String (TONARIUM_VERSION_STRING));
    // The value depends on the machine running the test, so it only has to be present.
    EXPECT_TRUE (info->getProperty ("os").toString().isNotEmpty());
}

TEST_F (PromptsControllerTest, ACaptureCardSaysTheCauseItWasGivenAndHasOneButton)
{
    auto& card = prompts.promptCard();
    permissions.report (Permission::desktopAudio, "No PulseAudio or PipeWire sound server runs (Connection refused).");
    prompts.raise();

    ASSERT_TRUE (card.isVisible());
    EXPECT_TRUE (card.messageLabel.getText().contains ("No PulseAudio or PipeWire sound server runs (Connection refused).")) << card.messageLabel.getText();
    EXPECT_TRUE (card.confirmButton.isVisible());
    EXPECT_FALSE (card.cancelButton.isVisible()) << "one button closes a card that only tells";

    // The snapshot is written out for a person to look at; no check compares it with anything.
    const auto picture = window.createComponentSnapshot (window.getLocalBounds());
    const auto file = TestPaths::buildFolder().getChildFile ("test-output/prompts/desktop-audio-card.png");
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    // A juce::FileOutputStream appends to an existing file. Without going back to 0 and
    // truncating, the picture of an earlier run would stay in front of the new one.
    ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
    juce::PNGImageFormat().writeImageToStream (picture, out);

    // triggerClick() posts the click as a message, so the card closes only once messages are
    // pumped, here for up to 2000 ms.
    card.confirmButton.triggerClick();
    pumpMessagesUntil ([&card]
                       { return ! card.isVisible(); },
                       2000);
    EXPECT_FALSE (card.isVisible());
}

TEST_F (PromptsControllerTest, ACaptureCardComesUpInFrontOfTheWindowTheUserWorksIn)
{
    // Two windows on the display: the main one and, opened after it, the options.
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    juce::Component optionsWindow, optionsContent;
    optionsWindow.setSize (500, 400);
    optionsContent.setBounds (optionsWindow.getLocalBounds());
    optionsWindow.addAndMakeVisible (optionsContent);
    optionsWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    optionsWindow.setVisible (true);
    // A null result means no other window is in front, and the card then goes to the main window.
    prompts.frontWindow = [&]() -> juce::Component*
    { return optionsWindow.isShowing() ? &optionsContent : nullptr; };

    auto& card = prompts.promptCard();
    permissions.report (Permission::microphone, "the JACK server offers no capture ports");
    prompts.raise();
    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (card.getParentComponent(), &optionsContent);
    EXPECT_EQ (card.getTopLevelComponent(), &optionsWindow);
    // The options content is 500 x 400 and the main window 800 x 600, so bounds left over from the
    // main window would fail here.
    EXPECT_EQ (card.getBounds(), optionsContent.getLocalBounds()) << "it covers the window it shows in";
    EXPECT_TRUE (card.isShowing());

    // The options closed under the card: it goes with them, and the next card comes up in the
    // main window.
    card.confirmButton.triggerClick();
    pumpMessagesUntil ([&card]
                       { return ! card.isVisible(); },
                       2000);
    // Off the desktop the options window no longer counts as showing, so frontWindow returns null
    // for the next raise().
    optionsWindow.removeFromDesktop();
    permissions.report (Permission::desktopAudio, "No PulseAudio or PipeWire sound server runs (Connection refused).");
    prompts.raise();
    EXPECT_EQ (card.getParentComponent(), &window);
    EXPECT_TRUE (card.isShowing());

    // A name asked for by the main window is asked there even while the options show.
    card.setVisible (false);
    // The window kept its visible flag, so frontWindow offers the options again; the parent
    // checked below shows that askForName() does not follow it.
    optionsWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    prompts.askForName ("Save layout", "Name it", "Mine", "Save", [] (const juce::String&) {});
    EXPECT_EQ (card.getParentComponent(), &window);
    // Both windows leave the desktop before the local components go out of scope.
    window.removeFromDesktop();
    optionsWindow.removeFromDesktop();
}
