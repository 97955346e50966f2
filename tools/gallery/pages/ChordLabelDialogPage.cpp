// The chord label dialog over a stand-in window, with the narrowest (320 px) and widest (620 px)
// cards, both on the TONES panel with a tone picked so that SPELL IT AS shows.

#include "GalleryPage.h"

#include "widgets/harmony/ZirovUzielDialog.h"

namespace
{
class ChordLabelDialogs final : public juce::Component
{
public:
    ChordLabelDialogs()
    {
        addAndMakeVisible (narrowWindow);
        addAndMakeVisible (wideWindow);
        narrowWindow.addChildComponent (narrow);
        wideWindow.addChildComponent (wide);

        // C E G Bb D# Ab: a dominant seventh with #9 and b13.
        const std::vector<int> notes { 48, 64, 67, 70, 75, 80 };
        ChordDefinition stored;
        stored.id = "gallery";
        stored.quality = ChordQuality::Dominant7;
        stored.intervals = { 0, 3, 4, 7, 8, 10 };
        stored.spelling = { { 3, "#9" }, { 8, "b13" } };
        narrow.show (notes, stored, 0, 0);
        wide.show (notes, std::nullopt, 0, 0);
        wide.editor.sessionOnly = true;
        wide.editor.scopeControl.selectedIndex = 1;
        openTones (narrow, 8);
        openTones (wide, 3);
    }

    void resized() override
    {
        narrowWindow.setBounds (0, 0, 370, getHeight());
        wideWindow.setBounds (390, 0, 720, getHeight());
        narrow.setBounds (narrowWindow.getLocalBounds());
        wide.setBounds (wideWindow.getLocalBounds());
    }

private:
    static void openTones (ZirovUzielDialog& dialog, int tone)
    {
        dialog.editor.section = ZirovUzielEditor::Section::Tones;
        dialog.editor.selectedTone = tone;
        dialog.editor.rebuild();
        dialog.editor.resized();
        dialog.resized();
    }

    /** The stand-in window behind the dimming, with a chord name so the dimming shows. */
    static void paintWindow (juce::Graphics& g, juce::Rectangle<int> area, const Theme&)
    {
        g.fillAll (juce::Colour (0xFF2F6FB0));
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("C7(#9,b13)", area.removeFromTop (60), juce::Justification::centred);
    }

    PaintedPage narrowWindow { paintWindow }, wideWindow { paintWindow };
    ZirovUzielDialog narrow, wide;
};
} // namespace

GalleryPage chordLabelDialogPage()
{
    return { "chord-label-dialog", 1110, 900, []
             { return std::make_unique<ChordLabelDialogs>(); } };
}
