// The Meter gradient page: the palette the spectrum, level meters and waveform take, as tiles.
#include "options/OptionsPanel.h"

#include "look/ColorMaps.h"
#include "options/OptionsLayout.h"
#include "options/OptionsPaint.h"

namespace
{
// Bar heights as fractions of the preview's height. All stay below 1, so no bar rises past the top
// of its tile. The paint loop counts to a literal 12, so a change in length has to be made there
// too.
constexpr float kPreviewShape[12] { 0.34f, 0.58f, 0.46f, 0.82f, 0.66f, 0.94f, 0.72f, 0.50f, 0.88f, 0.62f, 0.40f, 0.76f };
// Captions in colour map order: entry i - 1 is drawn beside ColorMaps::sample (i - 1, ...), so
// reordering this list alone would mislabel the tiles. "Per widget" is cell 0 and has no entry
// here.
constexpr const char* kMapNames[] { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" };
} // namespace

// Stores the tile rectangles in cellRects.meterMap, which both the click and the paint methods
// below index, so cell numbers mean the same in all three. Each block taken from area moves down
// whatever follows.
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
        // The wrap width never drops under 80: an area 92 wide gives 80, one 93 wide gives 81. The
        // height is measured at this width and then padded by 12, so a text 30 high reserves 42.
        const int textWidth = area.getWidth() < 93 ? 80 : area.getWidth() - 12;
        const int height = juce::jmax (24, OptionsLayout::wrappedTextHeight (uiFont (12.0f, 400), note, textWidth) + 12);
        laidOut.decorations.push_back ({ Decoration::accentNote, area.removeFromTop (height), {}, note });
        area.removeFromTop (4);
    }
}

// Returns false on a miss, with nothing changed, and true once a tile has taken the click, even if
// it was already selected.
bool OptionsPanel::clickMeterCells (const juce::MouseEvent& e)
{
    const int i = OptionsLayout::hitIndex (cellRects.meterMap, e.getPosition());
    if (i < 0)
        return false;
    const int previous = state.meterMapIndex;
    state.meterMapIndex = i;
    // Only a move to or from cell 0 changes the page's height. Going from 2 to 5 needs just the
    // repaint, while 0 to 3 removes the note and must lay the page out again.
    if ((previous == 0) != (i == 0)) // the per-widget note comes or goes
        reflowKeepingScroll();
    repaint();
    // Listeners get the colour map index, not the cell: cell 3 reports 2, and "Per widget" reports
    // -1.
    if (onMeterColourMap)
        onMeterColourMap (i - 1);
    return true;
}

void OptionsPanel::paintMeterCells (juce::Graphics& g, const LookContext& look)
{
    const auto& theme = look.theme();
    for (int i = 0; i < (int) cellRects.meterMap.size(); ++i)
    {
        const auto r = cellRects.meterMap[(size_t) i];
        const auto tileColour = i == 0 ? juce::Colour (theme.textTertiary) : juce::Colour (ColorMaps::sample (i - 1, 0.7552f, theme));
        // A cell beyond the name list gets an empty caption instead of reading past the array.
        const juce::String label = i == 0 ? juce::String ("Per widget") : (i - 1 < (int) std::size (kMapNames) ? juce::String (kMapNames[i - 1]) : juce::String());
        const auto preview = OptionsPaint::choiceTile (g, look, r, tileColour, label, i == state.meterMapIndex);
        const float x0 = (float) preview.getX(), y0 = (float) preview.getY(), PW = (float) preview.getWidth(), PH = (float) preview.getHeight();
        // Cell 0 has no map of its own, so it gets a diagonal stroke. The continue also keeps the
        // bar loop from sampling map -1.
        if (i == 0)
        {
            g.setColour (OptionsPaint::withAlpha (theme.textFaint, 0x99));
            g.drawLine (x0 + 6.0f, y0 + PH - 6.0f, x0 + PW - 6.0f, y0 + 6.0f, 1.4f);
            continue;
        }
        for (int j = 0; j < 12; ++j)
        {
            // Bars sit PW / 12 apart and are 1.5 narrower than that: a preview 72 wide gives a
            // spacing of 6 and bars of 4.5. The floor of 1.5 keeps them visible when the preview
            // is narrower than 36.
            const float bw = juce::jmax (1.5f, PW / 12.0f - 1.5f), bh = kPreviewShape[j] * PH;
            // Runs from 0.28 at the first bar to 1.0 at the last, so the lowest part of the map is
            // left out of the preview.
            g.setColour (juce::Colour (ColorMaps::sample (i - 1, (float) j / 11.0f * 0.72f + 0.28f, theme)));
            g.fillRoundedRectangle (x0 + (float) j * PW / 12.0f + 0.5f, y0 + PH - bh, bw, bh, 1.5f);
        }
    }
}
