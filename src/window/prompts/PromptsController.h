#pragma once

#include "engine/audio/PermissionRequest.h"
#include "online/CrashReports.h"
#include "window/prompts/BugReportDialog.h"
#include "window/prompts/BugReportFacts.h"
#include "window/prompts/PromptDialog.h"

#include <functional>

/** The cards that come up over the main window: the name prompts other features ask for, the
    card for a capture the system refused, the card for the crash the start-up scan found, and
    the bug-report dialog. It owns the two dialogs; the window adds them as hidden children and
    they cover its whole area whenever they show. [[ message_thread ]]
*/
class PromptsController
{
public:
    /** Takes the capture the engine was refused, leaving none pending. */
    using PermissionSource = std::function<PermissionRequest::Taken()>;
    /** Hands out the crash the start-up scan left for the prompt, once per run. */
    using CrashSource = std::function<bool (TonariumCrashReports::Crash&)>;
    /** Adds what the window knows (its layout, size, audio and MIDI set-up) to a report's facts. */
    using SessionFacts = std::function<void (BugReportFacts::Facts&)>;

    PromptsController (PermissionSource takePermission, CrashSource takeCrash, SessionFacts sessionFacts);

    /** Adds both dialogs to the window, hidden. */
    void addTo (juce::Component& window);

    /** The frame's step: a refused capture's card first, then the crash card. Neither stacks on
        a card that shows, and the crash card waits for the bug-report dialog to close. A card
        that asks for a name keeps the keyboard. */
    void raise();

    /** A name prompt: action gets the trimmed text when the user confirms; cancelling does
        nothing. */
    void askForName (const juce::String& title, const juce::String& message, const juce::String& text, const juce::String& confirmLabel, std::function<void (const juce::String&)> action);

    /** Opens the bug-report dialog over the whole window; the prefills go only into empty fields,
        so text the user has not sent stays. Every way into a report comes through here. */
    void showBugReport (const juce::String& email, const juce::String& description);

    /** Whether the prompt card shows (the playing shortcuts are off meanwhile). */
    bool cardShowing() const { return card.isVisible(); }

    /** Keeps every showing dialog over the whole window after it was laid out. */
    void coverWindow();

    /** The facts a bug report attaches, in their fixed order. */
    juce::DynamicObject::Ptr bugReportFacts() const;

    /** The window the user works in when it is not the main window (the options window's
        content, while it shows and the user has not gone back to the main window); null or unset:
        the main window. A capture card comes up there, in front of what the user just did, and
        brings that window to the front. */
    std::function<juce::Component*()> frontWindow;

    PromptDialog& promptCard() { return card; }
    BugReportDialog& bugReportDialog() { return bugReport; }

private:
    void showPermissionCard (Permission permission, const juce::String& reason);
    void showCrashCard (const TonariumCrashReports::Crash& crash);
    static void cover (juce::Component& dialog);
    /** Puts the card into the window it is to show in (see frontWindow). */
    void placeCard (juce::Component* host);

    PermissionSource takePermission;
    CrashSource takeCrash;
    SessionFacts sessionFacts;
    juce::Component* mainWindow = nullptr; // the window addTo was given
    PromptDialog card;
    BugReportDialog bugReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptsController)
};
