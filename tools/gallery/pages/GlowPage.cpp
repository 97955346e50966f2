// The chromatic strip and the mini keyboard with lit keys, in a solid and a gradient accent, with
// glow on and off; then bare halos of three looks, filled and stroked.

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/MiniKeyboard.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"
#include "widgets/harmony/ChromaticStrip.h"

namespace
{
// Shows glow on widgets and on bare shapes. The constructor gives one strip and two keyboards
// fixed notes, and paint() draws these same components over and over, each time moved and wrapped
// in a paint scope that carries the accent and the glow switch. Below them paintHalos() renders
// three halos straight from paths. Both factories build the same page and differ only in the
// device handed to the halos.
constexpr int kStripW = 420, kStripH = 96, kColumnGap = 30;

// The empty list means no gradient stops, just the one colour.
const AccentPaint kSolid { 0xFF3FB5FF, {} };

class GlowPage final : public juce::Component
{
public:
    explicit GlowPage (GpuFx::Switchboard* device)
    {
        // The halos render through the device when one is given, else on the CPU.
        keyHalo.gpu = cellHalo.gpu = barHalo.gpu = device;
        strip.pitchClasses = { 0, 4, 7, 10 };
        strip.root = 0;
        strip.keyIndex = 5; // F major spells the B flat
        keyboard.setVoicing ({ 0, 4, 7, 10, 14 });
        // Three octaves are 36 semitones, enough for the highest note here, 28. The other
        // keyboard's octave count is left alone, although its 14 reaches past the first octave.
        wide.octaves = 3;
        wide.setVoicing ({ 2, 9, 17, 24, 28 });
        // Held as hidden children: the page paints them itself, and they take its look.
        for (juce::Component* c : { (juce::Component*) &strip, (juce::Component*) &keyboard, (juce::Component*) &wide })
            addChildComponent (c);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        const AccentPaint* accents[] = { &kSolid, &kGradient };
        const char* accentNames[] = { "solid", "gradient" };
        for (int column = 0; column < 2; ++column)
        {
            const int x = kMargin + column * (kStripW + kColumnGap);
            int y = kMargin;
            for (bool glow : { true, false })
            {
                caption (g, *this, x, y, juce::String ("strip, ") + accentNames[column] + (glow ? ", glow on" : ", glow off"));
                y += kLabelH;
                // The one strip is placed and painted four times in a full paint, twice per
                // column, so its bounds hold only for the call in progress.
                paintChild (g, strip, { x, y, kStripW, kStripH }, glow, *accents[column]);
                y += kStripH + 12;
            }
            caption (g, *this, x, y, juce::String ("mini keyboards, ") + accentNames[column] + ": auto octaves, three octaves");
            y += kLabelH;
            paintChild (g, keyboard, { x, y, 150, 44 }, true, *accents[column]);
            // 150 px, a gap of 20 and 250 px add up to the strip's 420, so both keyboards end
            // flush with it.
            paintChild (g, wide, { x + 170, y, 250, 44 }, true, *accents[column]);
        }

        // Repeats the heights the loop adds up, since y there is local to a column: two captioned
        // strips, then a caption, the 44 px keyboards and 16 px of space. A changed step in the
        // loop has to be changed here too.
        const int y = 2 * (kLabelH + kStripH + 12) + kLabelH + 44 + kMargin + 16;
        caption (g, *this, kMargin, y, "halos: Key (filled), Cell (tinted, feathered), Bar (stroked)");
        paintHalos (g, { kMargin, y + kLabelH, 2 * kStripW + kColumnGap, 110 });
    }

private:
    static void caption (juce::Graphics& g, const juce::Component& page, int x, int y, const juce::String& text)
    {
        g.setColour (juce::Colour (LookContext::of (page).theme().textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.drawText (text, x, y, kStripW, kLabelH - 4, juce::Justification::centredLeft);
    }

    // Paints a child as a widget frame would: inside a paint scope with its glow and accent.
    static void paintChild (juce::Graphics& g, juce::Component& child, juce::Rectangle<int> bounds, bool glow, const AccentPaint& accent)
    {
        child.setBounds (bounds);
        WidgetPaint::Scope scope (glow, 1.0f, accent);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        // The origin has already moved, so the clip is the child's own rectangle starting at 0, 0.
        // The saved state undoes both before the next child.
        g.reduceClipRegion (child.getLocalBounds());
        // Called directly because JUCE leaves hidden children out when it paints the page itself.
        child.paintEntireComponent (g, true);
    }

    void paintHalos (juce::Graphics& g, juce::Rectangle<int> area)
    {
        WidgetPaint::Scope scope (true, 1.0f, kGradient);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());

        juce::Path key;
        key.addRoundedRectangle (40.0f, 25.0f, 26.0f, 60.0f, 3.0f);
        // The halo goes down first, so that the solid key then covers whatever falls inside its
        // outline.
        keyHalo.render (g, key, juce::Colour (kSolid.colour), 24.0f, 1.0f);
        g.setColour (juce::Colour (kSolid.colour));
        g.fillPath (key);

        juce::Path cells;
        Bloom::EmitterTint tint (40.0f);
        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<float> cell (200.0f + (float) i * 50.0f, 35.0f, 40.0f, 40.0f);
            cells.addRoundedRectangle (cell, 2.0f);
            // The four cells take the gradient at 0, 1/3, 2/3 and 1. The loop that fills them
            // further down has to use the same positions, or a cell would no longer match its
            // tint.
            tint.addRect (cell, juce::Colour (kGradient.at ((float) i / 3.0f)));
        }
        // In the same shifted coordinates as the cells, which span x = 200 to 390; that leaves 50
        // px on the left and 60 on the right. Area, feather and tint all have to be set before
        // render().
        cellHalo.area = { 150, 0, 300, 110 };
        cellHalo.feather = 14;
        tint.applyTo (cellHalo);
        cellHalo.render (g, cells, juce::Colour (LookContext::of (*this).theme().accent), 40.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            g.setColour (juce::Colour (kGradient.at ((float) i / 3.0f)));
            g.fillRoundedRectangle (200.0f + (float) i * 50.0f, 35.0f, 40.0f, 40.0f, 2.0f);
        }

        juce::Path wave;
        wave.startNewSubPath (500.0f, 55.0f);
        // Sixty steps of 5 px run from x = 500 to 800, and the sine keeps y between 25 and 85,
        // inside the 110 px band.
        for (int i = 1; i <= 60; ++i)
            wave.lineTo (500.0f + (float) i * 5.0f, 55.0f + 30.0f * std::sin ((float) i * 0.25f));
        const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        barHalo.render (g, wave, juce::Colour (0xFF3DDC8A), 24.0f, stroke);
        g.setColour (juce::Colour (0xFF3DDC8A));
        g.strokePath (wave, stroke);
    }

    ChromaticStrip strip;
    MiniKeyboard keyboard, wide;
    Bloom::Halo keyHalo { Bloom::Profile::Key }, cellHalo { Bloom::Profile::Cell }, barHalo { Bloom::Profile::Bar };
};
} // namespace

GalleryPage glowPage()
{
    // The height is a plain number: taller strips move the halos down without making the page
    // grow.
    return { "glow", 2 * kStripW + kColumnGap + 2 * kMargin, 520, []
             { return std::make_unique<GlowPage> (nullptr); } };
}

GalleryPage glowDevicePage()
{
    return { "glow-device", 2 * kStripW + kColumnGap + 2 * kMargin, 520, []
             { return std::make_unique<GlowPage> (&galleryDevice()); } };
}
