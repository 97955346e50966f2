/*
 * Decides which prompt shows, in which window and at what time. raise polls the permission and
 * crash sources and passes what it takes to showPermissionCard or showCrashCard, while askForName
 * and showBugReport open a dialog on request. All the cards share one PromptDialog, so each
 * opening sets the callbacks anew, and placeCard may move it to another window. addTo has to come
 * first, since without a main window there is no default place for the card.
 */
#include "window/prompts/PromptsController.h"

#include "platform/TonariumNative.h"
#include "window/prompts/StartupPrompts.h"

PromptsController::PromptsController (PermissionSource permissionSource, CrashSource crashSource, SessionFacts session)
    : takePermission (std::move (permissionSource))
    , takeCrash (std::move (crashSource))
    , sessionFacts (std::move (session))
{
    // Asked for through a callback, so the facts are gathered when the dialog wants them and not
    // when the controller is built.
    bugReport.systemInfoProvider = [this]
    { return bugReportFacts(); };
}

void PromptsController::addTo (juce::Component& window)
{
    mainWindow = &window;
    window.addChildComponent (card);
    window.addChildComponent (bugReport);
}

void PromptsController::placeCard (juce::Component* host)
{
    if (host == nullptr)
        host = mainWindow;
    if (host != nullptr && card.getParentComponent() != host)
        host->addChildComponent (card);
}

void PromptsController::raise()
{
    // A card whose window closed under it is gone with it.
    if (card.isVisible() && card.getParentComponent() == nullptr)
        card.setVisible (false);

    // The source is asked only while the card is free. Taking a refusal clears it, so one taken
    // while another card shows would be lost.
    if (! card.isVisible() && takePermission != nullptr)
        if (const auto taken = takePermission(); taken.permission != Permission::none)
            showPermissionCard (taken.permission, taken.reason);

    if (card.isVisible())
        card.keepTypingFocus();
    else if (bugReport.isVisible())
        bugReport.keepTypingFocus();

    // Checked again because a permission card may just have opened. The crash is handed out once,
    // so takeCrash must not be called before it can be shown.
    if (card.isVisible() || bugReport.isVisible())
        return;

    TonariumCrashReports::Crash crash;
    if (takeCrash != nullptr && takeCrash (crash))
        showCrashCard (crash);
}

void PromptsController::askForName (const juce::String& title, const juce::String& message, const juce::String& text, const juce::String& confirmLabel, std::function<void (const juce::String&)> action)
{
    placeCard (nullptr); // asked for by the main window

    card.onConfirm = std::move (action);
    // Clears what an earlier prompt may have left on the shared card.
    card.onCancel = nullptr;
    card.show (title, message, text, confirmLabel);
    // Comes after show, which lays the card out at its old bounds; if the window has another size,
    // the new bounds lay it out again.
    cover (card);
}

void PromptsController::showBugReport (const juce::String& email, const juce::String& description)
{
    if (auto* window = bugReport.getParentComponent())
        bugReport.setBounds (window->getLocalBounds());
    bugReport.show (email, description);
}

void PromptsController::coverWindow()
{
    for (auto* dialog : { static_cast<juce::Component*> (&card), static_cast<juce::Component*> (&bugReport) })
        if (dialog->isVisible())
            cover (*dialog);
}

juce::DynamicObject::Ptr PromptsController::bugReportFacts() const
{
    auto facts = BugReportFacts::machineFacts();
    if (sessionFacts != nullptr)
        sessionFacts (facts);
    // Set last, so this list replaces anything the session callback may have put there.
    facts.crashes = TonariumCrashReports::recentCrashes();
    return BugReportFacts::toObject (facts);
}

void PromptsController::showPermissionCard (Permission permission, const juce::String& reason)
{
    const auto texts = StartupPrompts::permissionCard (permission, reason);
    // Leaves before the card is touched, so a value without texts disturbs nothing.
    if (texts.title.isEmpty())
        return;

    placeCard (frontWindow ? frontWindow() : nullptr);

    // Nothing to open on this system: its one button closes the card.
    card.onPrimary = nullptr;
    card.onSecondary = nullptr;
    card.showInfo (texts.title, texts.message, texts.primaryLabel, texts.secondaryLabel);
    cover (card);

    // The window it shows in comes in front of the other: a card behind a window says nothing.
    if (card.getTopLevelComponent() != &card)
        TonariumNative::bringToFront (&card);
}

void PromptsController::showCrashCard (const TonariumCrashReports::Crash& crash)
{
    placeCard (nullptr);

    const auto texts = StartupPrompts::crashCard (crash);

    // The card is this controller's own child, so its callback cannot outlive the controller.
    card.onPrimary = [this]
    { showBugReport ({}, StartupPrompts::crashReportDescription()); };
    // "Not now" only closes the card. The crash has already been taken, so raise does not offer it
    // again in this run.
    card.onSecondary = nullptr;
    card.showInfo (texts.title, texts.message, texts.primaryLabel, texts.secondaryLabel);
    cover (card);
}

void PromptsController::cover (juce::Component& dialog)
{
    if (auto* window = dialog.getParentComponent())
        dialog.setBounds (window->getLocalBounds());
    dialog.toFront (true);
}
