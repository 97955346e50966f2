#pragma once

#include "look/glow/Halo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Twelve cells, one per pitch class from C to B, with the note names underneath. The cells of
    the sounding pitch classes and of the chord root light up in colours taken along the accent
    paint, with a glow around them while glow is on. It takes no input; the owner writes the
    fields and repaints. [[ message_thread ]]
*/
class ChromaticStrip : public juce::Component
{
public:
    static constexpr int kGap = 3; // pixels between cells

    /** Where things go for a size: cells of `cellWidth` every `cellWidth + kGap` from x = 0, from
        y = `glowMargin` (room for the glow above them), `cellHeight` high, and the names in the
        bottom `labelHeight` pixels. */
    struct Layout
    {
        float cellWidth = 0.0f;
        int labelHeight = 0;
        int glowMargin = 0;
        int cellHeight = 0;

        float cellX (int k) const { return (float) k * (cellWidth + (float) kGap); }
    };

    ChromaticStrip();

    int root = -1;                 // pitch class of the chord root, −1 for none
    std::vector<int> pitchClasses; // sounding pitch classes 0..11, any order
    juce::String fontFamily;       // of the note names; empty: the widget monospaced font
    int nameStyle = 0;             // note-name style, as for NoteNames::pitchClassInKey
    int keyIndex = 0;              // the key the names are spelled in
    Bloom::Halo halo { Bloom::Profile::Cell };

    /** The layout for a size, with the glow margin when `glowOn`. */
    static Layout layoutFor (int width, int height, bool glowOn);

    /** True when cell k is the root or among the pitch classes. */
    bool isLit (int k) const;

    void paint (juce::Graphics& g) override;

private:
    void paintGlow (juce::Graphics& g, const Layout& layout);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromaticStrip)
};
