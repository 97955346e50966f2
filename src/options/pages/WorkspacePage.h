#pragma once

#include "base/ThirdPartyNotices.h"
#include "options/OptionsControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class LookContext;
class OptionsPanel;

/** The Workspace and Support pages: the canvas gutter (Layout), the status bar with its seven
    items and a preview (Status bar), and bug reports, usage data and acknowledgments (About &
    support). The switches and the gutter live in the panel's controls; this adds the labels and
    texts of these pages, lays them out and paints what is not a control. [[ message_thread ]]
*/
class WorkspacePage
{
public:
    WorkspacePage (OptionsPanel& owner, juce::Component& content);

    void layoutCanvas (juce::Rectangle<int>& area);
    void layoutStatusBar (juce::Rectangle<int>& area);
    void layoutSupport (juce::Rectangle<int>& area);

    /** The status bar page's item tags and preview; nothing on other pages' layouts. */
    void paintStatusBar (juce::Graphics& g, const LookContext& look) const;

    /** Enables the item switches exactly while the bar shows, and dims them and their labels
        while it is hidden; their states stay as they are. */
    void applyStatusBarState();
    void applyThemeColours();

    /** Where the notices file is looked for; tests replace it. */
    std::function<juce::File()> findNotices;

    /** What the notices view shows for a notices file: its text, else the notices the build
        carries, else a sentence saying they could not be opened and where the file is. The
        notices' paragraphs come with their lines joined, as the file breaks them for a wider box
        than the view: the view wraps each paragraph whole at its own width. */
    static juce::String noticesTextFor (const juce::File& notices, const juce::String& carried);
    /** Whether the notices view shows under the acknowledgments. */
    bool noticesShown() const noexcept { return showingNotices; }

    juce::Label layoutHint, supportHint, credits;
    /** The notices, read-only and scrolled within their own box: shown in the window, as no
        desktop opener need be installed. */
    juce::TextEditor noticesView;
    std::array<juce::Label, OptionsControls::kStatusItems> itemLabels;

    std::array<juce::Rectangle<int>, OptionsControls::kStatusItems> statusItemRows;
    juce::Rectangle<int> shownItemsCard, statusPreviewArea;

    /** The acknowledgments: every entry of the notices with its licence, in their order. */
    static juce::String creditsText (const std::vector<ThirdPartyNotices::Credit>& credits);

    /** The preview's text for the items switched on. */
    juce::String previewText() const;

private:
    OptionsPanel& panel;
    bool showingNotices = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspacePage)
};
