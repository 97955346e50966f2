// The options panel's layout pass: the frame's card engine and the pages built so far.
#include "options/OptionsPanel.h"

#include "look/paint/GradientLibrary.h"
#include "options/OptionsLayout.h"

namespace
{
constexpr int kAreaMargin = 28, kAreaTop = 80;
constexpr int kEndlessHeight = 19896; // the layout area never runs out
constexpr int kSwitchGap = 8;

const juce::String kAccentHintSolid = juce::String::fromUTF8 ("+ picks a custom colour and saves it \xc2\xb7 right-click a saved colour to remove it");
const juce::String kAccentHintGradient = juce::String::fromUTF8 ("Gradients colour notes, keys and meters along each widget's own axis \xc2\xb7 right-click one of yours to edit or delete it");
} // namespace

void OptionsPanel::layoutContent (int width)
{
    laidOut = {};
    cellRects = {};

    const int w = juce::jmax (width, OptionsGeometry::kMinContentWidth);
    juce::Rectangle<int> area { kAreaMargin, kAreaTop, w - 2 * kAreaMargin, kEndlessHeight };
    const auto& row = OptionsNav::kNav[(size_t) currentPage];
    pageTitle = row.title;
    pageSubtitle = row.subtitle;

    layoutPage (area);

    for (auto* child : content.getChildren())
        child->setVisible (std::find (laidOut.placed.begin(), laidOut.placed.end(), child) != laidOut.placed.end());
    content.setBounds (0, 0, w, juce::jmax (viewport.getHeight(), area.getY() + 24));
}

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
    const int rest = row.getWidth() - OptionsLayout::kSwitchWidth;
    const juce::Rectangle<int> text { row.getX(), row.getY(), juce::jmax (0, rest - juce::jmin (rest, kSwitchGap)), row.getHeight() };
    laidOut.decorations.push_back ({ Decoration::toggleText, text, title, hint });
    laidOut.toggleHits.emplace_back (text, &toggle);
}

void OptionsPanel::toggleRow (CardBuilder& card, const juce::String& title, const juce::String& hint, ToggleSwitch& toggle)
{
    const int h = OptionsLayout::toggleRowHeight (LookContext::of (*this), hint, card.remaining().getWidth() - 2 * CardBuilder::kInset);
    placeToggleRow (card.row (h), title, hint, toggle);
}

void OptionsPanel::labelledRow (CardBuilder& card, juce::Label& label, juce::Component& control, int labelWidth, int controlWidth)
{
    const auto parts = OptionsLayout::labelledRow (card.row (OptionsLayout::kRowHeight), labelWidth, controlWidth);
    put (label, parts.label);
    put (control, parts.control);
}

void OptionsPanel::calloutBlock (juce::Rectangle<int>& area, const juce::String& text)
{
    const int textWidth = area.getWidth() < 128 ? 80 : area.getWidth() - 47;
    const int h = OptionsLayout::wrappedTextHeight (uiFont (12.0f, 400), text, textWidth);
    const int height = juce::jmin (h < 19 ? 44 : h + 26, area.getHeight());
    laidOut.decorations.push_back ({ Decoration::callout, { area.getX(), area.getY(), area.getWidth(), height }, {}, text });
    area.removeFromTop (height);
    area.removeFromTop (juce::jmin (area.getHeight(), 18));
}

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
        textArea.setWidth (juce::jmax (0, strip.getWidth() - juce::jmin (strip.getWidth(), reserve) - 12));
    }
    laidOut.decorations.push_back ({ Decoration::accentNote, textArea, {}, text });
    return reserved;
}

std::vector<juce::Rectangle<int>> OptionsPanel::swatchRow (CardBuilder& card, juce::Label& label, int count)
{
    const int columns = juce::jmax (1, (juce::jmax (card.remaining().getWidth(), 154) - 120) / OptionsLayout::kSwatchStep);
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
    const auto block = card.block (rows * (cellHeight + 10) - 4);
    return OptionsLayout::flowPickerGrid (count, { area.getX() + CardBuilder::kInset, block.getY() + 6 }, area.getWidth() - 2 * CardBuilder::kInset, cellHeight);
}

//==============================================================================
void OptionsPanel::layoutInterface (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Colour");
    labelledRow (card, c.modeLabel, c.themeMode, 96, 150);
    labelledRow (card, c.styleLabel, c.accentStyle, 96, 170);

    const int inner = area.getWidth() - 2 * CardBuilder::kInset;
    if (c.accentStyle.selectedIndex == 1)
    {
        cellRects.gradient = pickerBlock (card, (int) (GradientLibrary::builtIns().size() + state.savedGradients.size()) + 1, 78);

        const int hintHeight = OptionsLayout::wrappedTextHeight (uiFont (11.0f, 400), kAccentHintGradient, juce::jmax (inner, 80)) + 6;
        c.accentHint.setText (kAccentHintGradient, juce::dontSendNotification);
        put (c.accentHint, card.block (hintHeight));
        if (state.gradientEditorOpen)
            put (c.gradientEditor, card.block (206));
    }
    else
    {
        cellRects.accentSwatch = swatchRow (card, c.accentLabel, (int) accentPalette().size() + 1);
        cellRects.customSwatch = cellRects.accentSwatch.back();
        cellRects.accentSwatch.pop_back();
        if (! state.savedAccents.empty())
            cellRects.savedSwatch = swatchRow (card, c.savedLabel, (int) state.savedAccents.size());
        c.accentHint.setText (kAccentHintSolid, juce::dontSendNotification);
        put (c.accentHint, card.block (18));
    }

    cellRects.backdropSwatch = swatchRow (card, c.backdropLabel, (int) backdropPalette().size());

    const auto pictureRow = card.row (OptionsLayout::kRowHeight);
    const int labelWidth = juce::jmin (pictureRow.getWidth(), 96);
    const int shift = juce::jmax (0, labelWidth + 220 - pictureRow.getWidth()) / 2;
    put (c.pictureLabel, { pictureRow.getX(), pictureRow.getCentreY() - 10, labelWidth, 20 });
    put (c.chooseButton, { pictureRow.getX() + labelWidth - shift, pictureRow.getCentreY() - 10, 110, 20 });
    if (state.backdropPicture.isNotEmpty())
    {
        put (c.removeButton, { c.chooseButton.getX() + 116, pictureRow.getCentreY() - 10, 104, 20 });
        labelledRow (card, c.fitLabel, c.fit, 96, 240);
        labelledRow (card, c.dimLabel, c.dim, 96, 220);
    }
    card.end();

    card.begin ("Glow");
    toggleRow (card, "Glow", "Bloom on notes, meters and everything else that lights up. Reads well on camera, costs a little GPU.", c.glow);
    if (c.glow.on)
        labelledRow (card, c.amountLabel, c.glowAmount, 96, 220);
    card.end();

    if (state.lessonStatePushed)
    {
        card.begin ("Lesson partner");
        labelledRow (card, c.partnerLabel, c.partnerColour, 96, 220);
        accentNoteRow (card, "The colour the other person's notes appear in during a lesson. Start one under Audio & MIDI, Devices.", 0);
        card.end();
    }

    card.begin ("Effects");
    labelledRow (card, c.frameRateLabel, c.frameRate, 96, 230);
    if (state.gpuAvailable)
        toggleRow (card, "GPU acceleration", state.gpuFailed ? "Turned itself off this session after a GPU error -- effects are drawn on the CPU. Restart to try the GPU again." : "Draws glow on the graphics card, which keeps the frame rate steady with everything lit. Turn off if effects look wrong on your GPU.", c.gpu);
    card.end();

    if (state.standalone)
    {
        card.begin ("Capture");
        toggleRow (card, "Transparent background", "Renders the canvas with a real alpha channel, so a window capture composites over your footage with no green screen. A checkerboard shows what will be transparent.", c.transparent);
        if (c.transparent.on)
            put (c.focusButton, accentNoteRow (card, "The toolbar and status bar are still captured -- use focus mode for a clean take.", 110));
        card.end();
    }
}

void OptionsPanel::layoutMeterGradient (juce::Rectangle<int>& area)
{
    calloutBlock (area, "This palette colours the spectrum, level meters and waveform. Notes, keys and chords follow your accent instead -- which can be a gradient too, on the Interface page.");

    constexpr int kMeterCells = 7; // "Per widget" and the six colour maps
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Gradient");
    cellRects.meterMap = pickerBlock (card, kMeterCells, 78);
    card.end();

    if (state.meterMapIndex == 0)
    {
        const juce::String note = "Per widget -- each widget keeps its own palette. Pick one to apply it to all of them.";
        const int textWidth = area.getWidth() < 93 ? 80 : area.getWidth() - 12;
        const int height = juce::jmax (24, OptionsLayout::wrappedTextHeight (uiFont (12.0f, 400), note, textWidth) + 12);
        laidOut.decorations.push_back ({ Decoration::accentNote, area.removeFromTop (height), {}, note });
        area.removeFromTop (4);
    }
}

void OptionsPanel::layoutTextAndNotes (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Fonts");
    labelledRow (card, c.interfaceFontLabel, c.interfaceFont, 140, 300);
    labelledRow (card, c.widgetFontLabel, c.widgetFont, 140, 300);
    labelledRow (card, c.uiSizeLabel, c.uiSize, 140, 150);
    card.end();

    constexpr int kNoteNameStyles = 3;
    card.begin ("Note names");
    cellRects.noteName = pickerBlock (card, kNoteNameStyles, 60);
    card.end();
}
