// The Text & notes page: the interface and widget fonts, the UI size and the note-name style.
#include "options/OptionsPanel.h"

#include "options/OptionsLayout.h"
#include "options/OptionsPaint.h"

namespace
{
struct NoteNameCard
{
    const char* sample;
    const char* caption;
};
// A row's position here is the index kept in state.noteNamesIndex and passed to onNoteNames, so
// reordering rows changes what a chosen number means. The French caption is split after \xa7
// because the hex escape would otherwise take the "a" of "ais" as another digit.
const NoteNameCard kNoteNameCards[] { { "C  D  E", "English" }, { "Do  R\xc3\xa9  Mi", "Solf\xc3\xa8ge fran\xc3\xa7"
                                                                                       "ais" },
                                      { "Do  Re  Mi", "Solf\xc3\xa8ge English" } };
} // namespace

void OptionsPanel::layoutTextAndNotes (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Fonts");
    labelledRows (card, 140, { { c.interfaceFontLabel, c.interfaceFont, 300 }, { c.widgetFontLabel, c.widgetFont, 300 }, { c.uiSizeLabel, c.uiSize, 150 } });
    card.end();

    constexpr int kNoteNameStyles = 3;
    card.begin ("Note names");
    // These rects are the ones clickNoteNameCells hit-tests and paintNoteNameCells draws.
    cellRects.noteName = pickerBlock (card, kNoteNameStyles, 60);
    card.end();
}
bool OptionsPanel::clickNoteNameCells (const juce::MouseEvent& e)
{
    const int i = OptionsLayout::hitIndex (cellRects.noteName, e.getPosition());
    if (i < 0)
        return false;
    // The choice is stored before the callback runs, so the page shows it even when no onNoteNames
    // is set.
    state.noteNamesIndex = i;
    repaint();
    if (onNoteNames)
        onNoteNames (i);
    return true;
}

void OptionsPanel::paintNoteNameCells (juce::Graphics& g, const LookContext& look)
{
    const auto& theme = look.theme();
    // The smaller count wins, so neither the rects nor the table is read past its end.
    const int shown = juce::jmin ((int) cellRects.noteName.size(), (int) std::size (kNoteNameCards));
    for (int i = 0; i < shown; ++i)
    {
        const auto r = cellRects.noteName[(size_t) i];
        const bool selected = i == state.noteNamesIndex;
        g.setColour (juce::Colour (theme.faceplate));
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
        g.setColour (juce::Colour (theme.border));
        OptionsPaint::outline (g, r, 8.0f);
        // Inside 10 px margins the sample takes up to 20, the gap up to 4 and the caption the
        // rest. A cell 60 high has 40 inside: S 20, R 20, G 4, caption 16. One 30 high gives S 10
        // and leaves the caption nothing.
        const int S = juce::jmin (20, juce::jmax (0, r.getHeight() - 20));
        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (monoFont (15.0f, 500));
        g.drawText (juce::CharPointer_UTF8 (kNoteNameCards[i].sample), r.getX() + 12, r.getY() + 10, juce::jmax (0, r.getWidth() - 24), S, juce::Justification::centredLeft, false);
        const int R = juce::jmax (0, r.getHeight() - 20) - S, G = juce::jmin (4, R);
        g.setColour (juce::Colour (selected ? theme.textSecondary : theme.textFaint));
        g.setFont (uiFont (11.5f, 400));
        g.drawText (juce::CharPointer_UTF8 (kNoteNameCards[i].caption), r.getX() + 12, r.getY() + 10 + S + G, juce::jmax (0, r.getWidth() - 24), R - G, juce::Justification::topLeft, false);
        if (selected)
            OptionsPaint::selectionRings (g, r.toFloat(), theme, juce::Colour (theme.accent), 8.0f);
    }
}
