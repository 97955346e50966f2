#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the main window needs of the bug-report dialog: a hidden child that asks the window
    for the facts it attaches to a report. Until the full dialog arrives it never shows.
    [[ message_thread ]]
*/
class BugReportDialog : public juce::Component
{
public:
    BugReportDialog() { setVisible (false); }

    std::function<juce::DynamicObject::Ptr()> systemInfoProvider;

    /** Opens the dialog with an e-mail and a description to start from; text its fields already
        hold is kept. */
    void show (const juce::String& email, const juce::String& description)
    {
        if (emailText.isEmpty())
            emailText = email;
        if (descriptionText.isEmpty())
            descriptionText = description;
    }

    juce::String emailText, descriptionText; // the fields' text

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BugReportDialog)
};
