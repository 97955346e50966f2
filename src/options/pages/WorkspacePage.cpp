/*
 * Lays out and serves the canvas, status bar and support cards, and paints the status bar's tags
 * and preview. The constructor fills the page's own labels and the notices box, then the three
 * layout methods place them together with controls owned by the panel. layoutStatusBar also
 * records the row and preview rectangles that paintStatusBar later draws into, so painting depends
 * on a layout having run. The notices button toggles a flag, reloads the text and asks for a
 * reflow, and layoutSupport decides whether the box is placed.
 */
#include "options/pages/WorkspacePage.h"

#include "base/TextReflow.h"
#include "base/ThirdPartyNotices.h"
#include "look/HarmoLookAndFeel.h"
#include "options/OptionsLayout.h"
#include "options/OptionsPanel.h"

namespace
{
constexpr float kHiddenAlpha = 0.45f; // the items of a hidden bar
constexpr int kItemRowHeight = 42;

// The status bar's items in item order: the row's name, the kind tag at its right, and what the
// preview shows for it.
struct StatusItemLook
{
    const char* name;
    const char* tag;
    const char* sample;
};
// The index is shared with the panel's statusItems and this page's itemLabels, so a new item needs
// its row at the same position; a missing row would leave null pointers. The samples hold UTF-8
// and have to be read with fromUTF8, while the tags are plain ASCII and are drawn directly.
const StatusItemLook kStatusItemLooks[OptionsControls::kStatusItems] {
    { "Record", "BUTTON", "\xe2\x97\x8f Record \xe2\x96\xbe" },
    { "Grab clip", "CLIP", "Grab clip" },
    { "Sustain", "PEDAL", "Sustain" },
    { "MIDI in", "INDICATOR", "\xe2\x97\x8f MIDI in" },
    { "Key", "PICKER", "Key \xe2\x96\xbe" },
    { "Metronome", "TEMPO", "Tap 120 \xe2\x97\x8b\xe2\x97\x8f" },
    { "Player", "MIDI FILE", "\xe2\x96\xb6 1:03 / 3:24" },
};

// Takes the font by value, so the kerning does not reach the caller's font.
juce::Font kernedBy (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

// Room under the wrapped credits, so that the label's own line breaks never lose a line.
constexpr int kCreditsSlack = 8;
constexpr int kNoticesHeight = 360; // the notices' box, which scrolls within itself

juce::Rectangle<int> leftOf (juce::Rectangle<int> row, int width)
{
    return { row.getX(), row.getY(), juce::jmin (width, row.getWidth()), row.getHeight() };
}
} // namespace

WorkspacePage::WorkspacePage (OptionsPanel& owner, juce::Component& content)
    : findNotices ([]
                   { return ThirdPartyNotices::find(); })
    , panel (owner)
{
    layoutHint.setText ("Grid size, snapping and columns / rows live in the Edit layout toolbar, where you can see them while arranging.", juce::dontSendNotification);
    supportHint.setText ("Something not working? Tell us from here - the report includes the app version and a recent log so we can reproduce it.", juce::dontSendNotification);
    credits.setText (creditsText (ThirdPartyNotices::credits()), juce::dontSendNotification);
    for (auto* label : { &layoutHint, &supportHint, &credits })
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setBorderSize ({});
        label->setMinimumHorizontalScale (1.0f); // wraps rather than squeezes
        content.addChildComponent (label);
    }
    auto& c = panel.controls();
    // One index walks the labels, the panel's switches and the look table, so all three must have
    // the same length.
    for (size_t i = 0; i < itemLabels.size(); ++i)
    {
        c.statusItems[i].setTitle (kStatusItemLooks[i].name);
        itemLabels[i].setText (kStatusItemLooks[i].name, juce::dontSendNotification);
        itemLabels[i].setJustificationType (juce::Justification::centredLeft);
        content.addChildComponent (itemLabels[i]);
    }

    noticesView.setMultiLine (true, true);
    noticesView.setReadOnly (true);
    noticesView.setScrollbarsShown (true);
    noticesView.setCaretVisible (false);
    noticesView.setTitle ("Third-party notices");
    content.addChildComponent (noticesView);

    // A notices file may come or go while the window is open: read again on every click.
    c.noticesButton.onClick = [this]
    {
        showingNotices = ! showingNotices;
        // The text is loaded on opening only; closing leaves the old text in the hidden box until
        // the next opening replaces it.
        if (showingNotices)
        {
            noticesView.setText (noticesTextFor (findNotices(), ThirdPartyNotices::text()), false);
            noticesView.moveCaretToTop (false);
        }
        // The reflow must come before the scroll, because the box gets its position from
        // layoutSupport and its bottom edge would otherwise be out of date.
        panel.reflowKeepingScroll();
        // Brings the bottom of the box to the bottom of the view. With the box ending at 1400 and
        // a view 600 high it scrolls to 800; a box ending at 400 gives 0, not a negative position.
        if (showingNotices)
            panel.scroller().setViewPosition (0, juce::jmax (0, noticesView.getBottom() - panel.scroller().getViewHeight()));
    };
    // Gives the item rows their starting look, so they match the main switch before the first
    // layout.
    applyStatusBarState();
}

// Tries the file first, then the carried text, then falls back to a message saying where to look.
// An empty or unreadable file yields no text and so counts as missing.
juce::String WorkspacePage::noticesTextFor (const juce::File& notices, const juce::String& carried)
{
    if (const auto text = notices.existsAsFile() ? notices.loadFileAsString() : juce::String(); text.isNotEmpty())
        return TextReflow::joinParagraphLines (text);
    if (carried.isNotEmpty())
        return TextReflow::joinParagraphLines (carried);
    return "The third-party notices could not be opened. They are in "
           + (notices != juce::File() ? notices.getFullPathName() : juce::String (ThirdPartyNotices::kFileName) + " beside the application")
           + ".";
}

juce::String WorkspacePage::creditsText (const std::vector<ThirdPartyNotices::Credit>& credits)
{
    juce::StringArray entries;
    // A credit without a licence is listed by name alone, without empty brackets. Entries "A" with
    // licence "MIT" and "B" with none read "A (MIT) · B". An empty list gives an empty text, so no
    // sentence is left without its names.
    for (const auto& credit : credits)
        entries.add (credit.licence.isEmpty() ? credit.name : credit.name + " (" + credit.licence + ")");
    if (entries.isEmpty())
        return {};
    return "Built with " + entries.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")) + ". Each is used under its own licence; the third-party notices give them in full.";
}

//==============================================================================
void WorkspacePage::layoutCanvas (juce::Rectangle<int>& area)
{
    auto& c = panel.controls();
    CardBuilder card (area, panel.laidOut.chromes);
    card.begin ("Canvas");
    const auto row = card.row (OptionsLayout::kRowHeight);
    const int y = row.getCentreY() - OptionsLayout::kLabelHeight / 2;
    panel.put (c.gutterLabel, { row.getX(), y, juce::jmin (70, row.getWidth()), OptionsLayout::kLabelHeight });
    panel.put (c.gutterReadout, { row.getRight() - 46, y, 46, OptionsLayout::kLabelHeight });
    // The slider takes what the label and the readout leave, with a 10 px gap before the readout.
    // In a row 300 wide the label ends at 70, the slider is 174 wide and ends at 244, and the
    // readout starts at 254.
    panel.put (c.gutter, { row.getX() + 70, y, juce::jmax (0, row.getWidth() - 70 - 46 - 10), OptionsLayout::kLabelHeight });
    panel.put (layoutHint, card.block (46));
    card.end();
}

void WorkspacePage::layoutStatusBar (juce::Rectangle<int>& area)
{
    auto& c = panel.controls();
    CardBuilder card (area, panel.laidOut.chromes);
    card.begin ({});
    panel.toggleRow (card, "Show status bar", "The slim readout above the keyboard.", c.showStatusBar);
    card.end();

    // Repeated at each layout, so the rows pick up the main switch's present state however it was
    // set.
    applyStatusBarState();
    card.begin ("Shown items");
    for (size_t i = 0; i < itemLabels.size(); ++i)
    {
        const auto row = card.row (kItemRowHeight);
        // Kept for paintStatusBar, which draws the kind tag into the same row.
        statusItemRows[i] = row;
        panel.put (c.statusItems[i], { row.getRight() - OptionsLayout::kSwitchWidth, row.getCentreY() - OptionsLayout::kSwitchHeight / 2, OptionsLayout::kSwitchWidth, OptionsLayout::kSwitchHeight });
        panel.put (itemLabels[i], leftOf ({ row.getX(), row.getCentreY() - OptionsLayout::kLabelHeight / 2, 140, OptionsLayout::kLabelHeight }, 140));
    }
    shownItemsCard = card.end();

    // Each cut is limited to the height that remains. If the area runs out, the preview rectangle
    // comes out empty and paintStatusBar skips it.
    area.removeFromTop (juce::jmin (area.getHeight(), 2 + 18)); // a gap and the preview's caption
    statusPreviewArea = area.removeFromTop (juce::jmin (area.getHeight(), 36));
    area.removeFromTop (juce::jmin (area.getHeight(), 4));
}

void WorkspacePage::layoutSupport (juce::Rectangle<int>& area)
{
    auto& c = panel.controls();
    CardBuilder card (area, panel.laidOut.chromes);
    card.begin ("Support");
    panel.put (supportHint, card.block (40));
    const auto report = card.block (38);
    panel.put (c.reportBugButton, { report.getX(), report.getY(), juce::jmin (report.getWidth(), 160), 34 });
    card.end();

    card.begin ("Privacy");
    // A non-empty reason takes the place of the description, so the row says why sharing is
    // unavailable instead of what it would send.
    const auto& unavailable = panel.shown().usageDataUnavailable;
    panel.toggleRow (card, "Share usage data", unavailable.isNotEmpty() ? unavailable : "Sends anonymous usage events (features used, crashes) to help improve Tonarium. They never include your audio, MIDI or layouts.", c.shareUsage);
    card.end();

    card.begin ("Acknowledgments");
    const int inner = card.remaining().getWidth() - 2 * CardBuilder::kInset;
    // The height follows from the label's present font and text, so after a change to either the
    // page has to be laid out again. The floor of 80 keeps the wrapping width usable in a very
    // narrow panel.
    panel.put (credits, card.block (OptionsLayout::wrappedTextHeight (credits.getFont(), credits.getText(), juce::jmax (inner, 80)) + kCreditsSlack));
    if (findNotices().existsAsFile()) // decided anew at every layout
    {
        const auto notices = card.block (38);
        panel.put (c.noticesButton, { notices.getX(), notices.getY(), juce::jmin (notices.getWidth(), 190), 34 });
        // The box sits inside the file check, so while no notices file is found neither the button
        // nor the box is placed, even with showingNotices set.
        if (showingNotices)
            panel.put (noticesView, card.block (kNoticesHeight));
    }
    card.end();
}

//==============================================================================
void WorkspacePage::applyStatusBarState()
{
    auto& c = panel.controls();
    const bool shown = c.showStatusBar.on;
    for (size_t i = 0; i < itemLabels.size(); ++i)
    {
        c.statusItems[i].setEnabled (shown);
        c.statusItems[i].setAlpha (shown ? 1.0f : kHiddenAlpha);
        itemLabels[i].setAlpha (shown ? 1.0f : kHiddenAlpha);
    }
}

void WorkspacePage::applyThemeColours()
{
    const auto& look = LookContext::of (panel);
    const auto& theme = look.theme();
    layoutHint.setFont (look.uiFont (12.5f, 400));
    supportHint.setFont (look.uiFont (12.0f, 400));
    credits.setFont (look.uiFont (12.0f, 400));
    layoutHint.setColour (juce::Label::textColourId, juce::Colour (theme.textTertiary));
    for (auto* label : { &supportHint, &credits })
        label->setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    HarmoLookAndFeel::applyFieldColours (noticesView, theme);
    noticesView.setFont (look.uiMonoFont (11.5f, 400));
    // setFont affects text inserted later, so notices already in the box need this call to take on
    // the new font.
    noticesView.applyFontToAllText (noticesView.getFont());
    for (auto& label : itemLabels)
    {
        label.setFont (look.uiFont (13.5f, 400));
        label.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    }
}

// Joins the samples of the switched-on items in table order. With Sustain and Key on it gives
// "Sustain    Key ▾", and with none on it is empty.
juce::String WorkspacePage::previewText() const
{
    juce::StringArray shown;
    for (size_t i = 0; i < itemLabels.size(); ++i)
        if (panel.controls().statusItems[i].on)
            shown.add (juce::String::fromUTF8 (kStatusItemLooks[i].sample));
    return shown.joinIntoString ("    ");
}

// Draws what the child components do not: the tags beside the switches, then the captioned
// preview. It reads rectangles from the last layoutStatusBar and changes no state.
void WorkspacePage::paintStatusBar (juce::Graphics& g, const LookContext& look) const
{
    const auto& theme = look.theme();
    const auto& c = panel.controls();
    const bool shown = c.showStatusBar.on;
    const float base = shown ? 1.0f : 0.45f;

    g.setFont (kernedBy (look.uiMonoFont (10.0f, 500), 0.08f));
    for (size_t i = 0; i < statusItemRows.size(); ++i)
    {
        const auto row = statusItemRows[i];
        // A row that has not been laid out is empty and gets no tag.
        if (row.isEmpty())
            continue;
        // The two dimmings multiply: an item switched off in a visible bar is drawn at 0.5, and in
        // a hidden bar at 0.45 * 0.5 = 0.225.
        g.setColour (juce::Colour (theme.textDim).withMultipliedAlpha (base * (c.statusItems[i].on ? 1.0f : 0.5f)));
        // The trimmed 50 px leave room for the switch that layoutStatusBar puts at the row's right
        // edge.
        g.drawText (kStatusItemLooks[i].tag, row.withTrimmedRight (50), juce::Justification::centredRight, false);
    }

    const auto r = statusPreviewArea;
    if (r.isEmpty())
        return;
    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (kernedBy (look.uiMonoFont (10.0f, 500), 0.16f));
    // The caption is drawn above the preview, in the strip that layoutStatusBar removed for it, so
    // the 16 here depends on that gap.
    g.drawText ("PREVIEW", r.getX(), r.getY() - 16, 200, 14, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.bgDeepest));
    g.fillRoundedRectangle (r.toFloat(), 8.0f);
    g.setColour (juce::Colour (theme.border));
    // Moving the outline in by half its width keeps the 1 px stroke inside the filled rectangle.
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.0f);

    const juce::Rectangle<int> inner { r.getX() + 14, r.getY(), juce::jmax (0, r.getWidth() - 28), r.getHeight() };
    if (shown)
    {
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (look.uiFont (12.0f, 400));
        // The last argument lets a long list of samples end in an ellipsis instead of being cut
        // off. The "LIVE" tag is drawn afterwards into the same rectangle from the right.
        g.drawText (previewText(), inner, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (theme.textDim));
        g.setFont (kernedBy (look.uiMonoFont (10.0f, 500), 0.1f));
        g.drawText ("LIVE", inner, juce::Justification::centredRight, false);
    }
    else
    {
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (look.uiMonoFont (11.0f, 400));
        g.drawText (juce::String::fromUTF8 ("Status bar hidden \xe2\x80\x94 more room for widgets"), inner, juce::Justification::centredLeft, true);
    }
}
