// The small shared controls: key badges, toggle switches, a note-pill row and segmented controls
// in each of their looks.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/KeyBadge.h"
#include "look/LookContext.h"
#include "look/NotePillRow.h"
#include "look/SegmentedControl.h"
#include "look/ToggleSwitch.h"

namespace
{
// Sets up one example of each state of the small controls and leaves the drawing to the controls
// themselves; paint adds just the background and captions. The constructor gives shared settings
// in loops and then changes single controls. Positions are fixed numbers, so the captions in paint
// and the bounds in resized have to be moved together.
class SmallControls final : public juce::Component
{
public:
    SmallControls()
    {
        bigBadge.text = "F# minor";
        smallBadge.text = "Bb";
        plainBadge.text = "E";
        plainBadge.padded = false;
        narrowBadge.text = "C";
        for (auto* b : { &bigBadge, &smallBadge, &plainBadge, &narrowBadge })
            addAndMakeVisible (b);

        switchOn.on = true;
        disabledSwitch.setEnabled (false);
        for (auto* s : { &switchOff, &switchOn, &disabledSwitch })
            addAndMakeVisible (s);

        const char* labels[] = { "C", "E", "G", "Bb", "D" };
        for (int i = 0; i < 5; ++i)
        {
            auto* pill = row.pills.add (new NotePill());
            pill->label = labels[i];
            // Every pill is lit except index 3, the Bb. The positions below run evenly from 0 to 1
            // in steps of 0.25.
            pill->lit = i != 3;
            pill->position = (float) i / 4.0f;
            // The row holds labels and lit flags in lists of its own beside the pills, so all
            // three are filled in the same order and end with five entries.
            row.labels.push_back (pill->label);
            row.litFlags.push_back (pill->lit);
            row.addAndMakeVisible (pill);
        }
        // Has to match the longest of the labels above; change it along with them.
        row.widestLabel = "Bb";
        addAndMakeVisible (row);

        const juce::StringArray names { "Notes", "Degrees", "Intervals" };
        // Gives all six the same three segments with the middle one selected. The changes below
        // must follow this loop, which would otherwise overwrite their segments and selection.
        for (auto* s : { &floating, &inset, &accent, &none, &mono, &disabledSeg })
        {
            s->segments = names;
            s->selectedIndex = 1;
            addAndMakeVisible (s);
        }
        inset.insetSelection = true;
        accent.insetSelection = accent.accentSelection = true;
        accent.selectedIndex = 0;
        none.selectedIndex = -1;
        mono.monoLabels = true;
        mono.segments = { "1/4", "1/8", "1/16", "1/32" };
        // Index 3 is valid here because mono has just been given four segments; the shared names
        // have three.
        mono.selectedIndex = 3;
        disabledSeg.setEnabled (false);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        const char* captions[] = { "key badges (80, 40, unpadded, 22 wide)", "toggle switches (off, on, disabled)", "note pills", "segmented: floating, inset, accent, none selected, mono, disabled" };
        // Each caption starts 20 above its group, whose tops in resized are 30, 150, 220 and 310.
        const int ys[] = { 10, 130, 200, 290 };
        for (int i = 0; i < 4; ++i)
            g.drawText (captions[i], 20, ys[i], 560, 16, juce::Justification::centredLeft);
    }

    void resized() override
    {
        bigBadge.setBounds (20, 30, 240, 80);
        smallBadge.setBounds (280, 50, 120, 40);
        plainBadge.setBounds (420, 50, 90, 40);
        narrowBadge.setBounds (530, 50, 22, 40);
        switchOff.setBounds (20, 150, 60, 30);
        switchOn.setBounds (100, 150, 60, 30);
        disabledSwitch.setBounds (180, 150, 60, 30);
        row.setBounds (20, 220, 360, 50);
        // setBounds calls resized just when the size changes, so this direct call makes sure the
        // pills are laid out whatever the row's earlier size.
        row.resized();
        // Six controls at steps of 40 put the last one at 510 to 540, inside the page height of
        // 560.
        int y = 310;
        for (auto* s : { &floating, &inset, &accent, &none, &mono, &disabledSeg })
        {
            s->setBounds (20, y, 300, 30);
            y += 40;
        }
    }

private:
    KeyBadge bigBadge, smallBadge, plainBadge, narrowBadge;
    ToggleSwitch switchOff, switchOn, disabledSwitch;
    NotePillRow row;
    SegmentedControl floating, inset, accent, none, mono, disabledSeg;
};
} // namespace

GalleryPage smallControlsPage()
{
    return { "small-controls", 600, 560, []
             { return std::make_unique<SmallControls>(); } };
}
