// The options panel's layout pass: the page switch and the card rows every page builds with.
#include "options/OptionsPanel.h"

#include "options/OptionsLayout.h"

namespace
{
// The title and subtitle drawn by paintContent end at y 64 (24 + 22 + 18), so cards starting at 80
// stay clear of them.
constexpr int kAreaMargin = 28, kAreaTop = 80;
constexpr int kEndlessHeight = 19896; // the layout area never runs out
constexpr int kSwitchGap = 8;
} // namespace

// Rebuilds the whole page from nothing. The page's layout functions place controls, record what
// has to be painted or clicked, and move the top of area down as they use it; what is left of area
// then gives the content height.
void OptionsPanel::layoutContent (int width)
{
    // Rows append to these lists, so without the reset the rectangles of the previous pass or page
    // would still be painted and clickable.
    laidOut = {};
    cellRects = {};

    const int w = juce::jmax (width, OptionsGeometry::kMinContentWidth);
    juce::Rectangle<int> area { kAreaMargin, kAreaTop, w - 2 * kAreaMargin, kEndlessHeight };
    // The page value is used directly as the row number, so kNav has to keep the order of the page
    // values.
    const auto& row = OptionsNav::kNav[(size_t) currentPage];
    pageTitle = row.title;
    pageSubtitle = row.subtitle;

    layoutPage (area);

    // A child that was not placed through put() in this pass is hidden. This is how the controls
    // of other pages and of hidden rows disappear.
    for (auto* child : content.getChildren())
        child->setVisible (std::find (laidOut.placed.begin(), laidOut.placed.end(), child) != laidOut.placed.end());
    // area.getY() is now just below the last card. If that is 500 in a viewport 400 high, content
    // becomes 524 high and scrolls; a shorter page is stretched to the viewport so its background
    // fills it.
    content.setBounds (0, 0, w, juce::jmax (viewport.getHeight(), area.getY() + 24));
}

// Runs the layout again for the current page when rows come or go. The scroll position is read
// first and restored last, because resizing content in between can move the view. If the page got
// shorter, the viewport limits the restored position itself.
void OptionsPanel::reflowKeepingScroll()
{
    const int y = viewport.getViewPositionY();
    layoutContent (content.getWidth());
    resized();
    viewport.setViewPosition (0, y);
    content.repaint();
}

void OptionsPanel::layoutPage (juce::Rectangle<int>& area)
{
    switch (currentPage)
    {
        case OptionsNav::devices:
            layoutDevices (area);
            break;
        case OptionsNav::metronome:
            layoutMetronome (area);
            break;
        case OptionsNav::audioRecording:
            layoutRecording (area);
            break;
        case OptionsNav::video:
            videoPage.layout (area);
            break;
        case OptionsNav::layout:
            workspacePage.layoutCanvas (area);
            break;
        case OptionsNav::statusBar:
            workspacePage.layoutStatusBar (area);
            break;
        case OptionsNav::support:
            workspacePage.layoutSupport (area);
            break;
        case OptionsNav::interface:
            layoutInterface (area);
            break;
        case OptionsNav::meterGradient:
            layoutMeterGradient (area);
            break;
        case OptionsNav::textAndNotes:
            layoutTextAndNotes (area);
            break;
        case OptionsNav::detection:
            layoutDetection (area);
            break;
        case OptionsNav::chordDefinitions:
            layoutChordDefinitions (area);
            break;
        // A page without a case places nothing, so its header is drawn above an empty area.
        default:
            break;
    }
}

//==============================================================================
void OptionsPanel::put (juce::Component& c, juce::Rectangle<int> bounds)
{
    c.setBounds (bounds);
    laidOut.placed.push_back (&c);
}

void OptionsPanel::placeToggleRow (juce::Rectangle<int> row, const juce::String& title, const juce::String& hint, ToggleSwitch& toggle)
{
    const int switchWidth = juce::jmin (row.getWidth(), OptionsLayout::kSwitchWidth);
    put (toggle, { row.getRight() - switchWidth, row.getY() + 12, OptionsLayout::kSwitchWidth, OptionsLayout::kSwitchHeight });
    // The gap is taken from whatever the switch leaves over: 100 left gives a text 92 wide, 5 left
    // gives 0. In a row narrower than the switch the value is negative, and the text width still
    // comes out as 0.
    const int rest = row.getWidth() - OptionsLayout::kSwitchWidth;
    const juce::Rectangle<int> text { row.getX(), row.getY(), juce::jmax (0, rest - juce::jmin (rest, kSwitchGap)), row.getHeight() };
    // The same rectangle goes into both lists on purpose. paintContent compares them to find the
    // switch belonging to a text and dim its title, so the two must stay identical.
    laidOut.decorations.push_back ({ Decoration::toggleText, text, title, hint });
    laidOut.toggleHits.emplace_back (text, &toggle);
}

void OptionsPanel::toggleRow (CardBuilder& card, const juce::String& title, const juce::String& hint, ToggleSwitch& toggle)
{
    // The height has to be known before the row is taken from the card, so the hint is measured
    // here against the card width less the inset on both sides.
    const int h = OptionsLayout::toggleRowHeight (LookContext::of (*this), hint, card.remaining().getWidth() - 2 * CardBuilder::kInset);
    placeToggleRow (card.row (h), title, hint, toggle);
}

void OptionsPanel::labelledRow (CardBuilder& card, juce::Label& label, juce::Component& control, int labelWidth, int controlWidth)
{
    const auto parts = OptionsLayout::labelledRow (card.row (OptionsLayout::kRowHeight), labelWidth, controlWidth);
    put (label, parts.label);
    put (control, parts.control);
}

void OptionsPanel::labelledRows (CardBuilder& card, int labelWidth, std::initializer_list<LabelledControl> rows)
{
    for (const auto& row : rows)
        labelledRow (card, row.label, row.control, labelWidth, row.controlWidth);
}

void OptionsPanel::calloutBlock (juce::Rectangle<int>& area, const juce::String& text)
{
    // The 47 is the 32 left of the text plus 15 on the right, matching how paintContent draws a
    // callout. Below a width of 128 the text is measured at a fixed 80.
    const int textWidth = area.getWidth() < 128 ? 80 : area.getWidth() - 47;
    const int h = OptionsLayout::wrappedTextHeight (uiFont (12.0f, 400), text, textWidth);
    // The 26 is 13 above and 13 below the text. A text 18 high gets the minimum of 44, one 30 high
    // gets 56, and neither can exceed the height left in the area.
    const int height = juce::jmin (h < 19 ? 44 : h + 26, area.getHeight());
    laidOut.decorations.push_back ({ Decoration::callout, { area.getX(), area.getY(), area.getWidth(), height }, {}, text });
    area.removeFromTop (height);
    area.removeFromTop (juce::jmin (area.getHeight(), 18));
}

// Adds a note as tall as its wrapped text and, when reserve is above 0, returns a 28 high
// rectangle at its right end for the caller's control. With no reserve the returned rectangle is
// empty.
juce::Rectangle<int> OptionsPanel::accentNoteRow (CardBuilder& card, const juce::String& text, int reserve)
{
    auto& area = card.remaining();
    const int textWidth = juce::jmax (80, reserve > 0 ? area.getWidth() - 56 - reserve : area.getWidth() - 44);
    const int height = juce::jmax (OptionsLayout::wrappedTextHeight (uiFont (12.0f, 400), text, textWidth), 10) + 24;
    const auto strip = card.block (height);

    juce::Rectangle<int> reserved;
    auto textArea = strip;
    if (reserve > 0)
    {
        const int shortfall = juce::jmax (0, reserve - strip.getWidth());
        reserved = { strip.getRight() - reserve - shortfall / 2, strip.getCentreY() - 14, reserve, 28 };
        // In a strip 300 wide with 100 reserved the text gets 188, which leaves 12 between it and
        // the control.
        textArea.setWidth (juce::jmax (0, strip.getWidth() - juce::jmin (strip.getWidth(), reserve) - 12));
    }
    laidOut.decorations.push_back ({ Decoration::accentNote, textArea, {}, text });
    return reserved;
}

std::vector<juce::Rectangle<int>> OptionsPanel::swatchRow (CardBuilder& card, juce::Label& label, int count)
{
    // The column count here just sizes the row; flowSwatches does the placing. The limits keep at
    // least one column in a narrow card, so the division below cannot be by zero.
    const int columns = juce::jmax (1, (juce::jmax (card.remaining().getWidth(), 154) - 120) / OptionsLayout::kSwatchStep);
    // Rounds up: 10 swatches in 4 columns take (10 + 3) / 4 = 3 rows. With no swatches one row
    // remains, so the label still has its place.
    const int rows = juce::jmax ((count + columns - 1) / columns, 1);
    const auto r = card.row (rows * OptionsLayout::kSwatchStep + 8);
    const int labelWidth = juce::jmin (r.getWidth(), 96);
    put (label, { r.getX(), r.getCentreY() - OptionsLayout::kLabelHeight / 2, labelWidth, OptionsLayout::kLabelHeight });
    return OptionsLayout::flowSwatches (count, { r.getX() + labelWidth, r.getY() + 8 }, r.getWidth() - labelWidth);
}

std::vector<juce::Rectangle<int>> OptionsPanel::pickerBlock (CardBuilder& card, int count, int cellHeight)
{
    const auto& area = card.remaining();
    const int columns = OptionsLayout::pickerColumns (area.getWidth());
    const int rows = (count + columns - 1) / columns;
    // With 7 cells in 3 columns there are 3 rows, and at a cell height of 50 the block is 3 * 60 -
    // 4 = 176 high. The cells start 6 below its top.
    const auto block = card.block (rows * (cellHeight + 10) - 4);
    return OptionsLayout::flowPickerGrid (count, { area.getX() + CardBuilder::kInset, block.getY() + 6 }, area.getWidth() - 2 * CardBuilder::kInset, cellHeight);
}
