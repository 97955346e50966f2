/*
 * Wraps a ChromaticStrip and copies the widget's state into it: root and pitch classes from the
 * music state, then naming style, key and font as they change. The strip does the painting; the
 * widget adds the bursts for newly struck notes, placed by the strip's own layout.
 */
#include "widgets/harmony/ChromaticStripWidget.h"

#include "look/fx/Particles.h"
#include "music/NoteNames.h"
#include "widgets/harmony/StruckPitchClasses.h"

WidgetType ChromaticStripWidget::widgetType()
{
    return { .id = "chromaticStrip",
             .title = "Chromatic Strip",
             .caption = "Chromatic",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 5,
             .defaultW = 4,
             .defaultH = 1,
             .minW = 2,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<ChromaticStripWidget> (context.midiHub); } };
}

ChromaticStripWidget::ChromaticStripWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
    // Room for all twelve pitch classes up front, so the assign on a new state need not allocate.
    strip.pitchClasses.reserve (12);
    addAndMakeVisible (strip);
}

void ChromaticStripWidget::resized()
{
    strip.setBounds (kInset, kInset, std::max (0, getWidth() - 2 * kInset), std::max (0, getHeight() - 2 * kInset));
}

void ChromaticStripWidget::setMusicState (const MusicState& state)
{
    strip.root = state.rootPc;
    strip.pitchClasses.assign (state.pitchClasses.begin(), state.pitchClasses.end());
    strip.repaint();
}

void ChromaticStripWidget::effectBursts (const MusicState&, const std::vector<int>& newNotes, int, std::vector<Fx::BurstSpec>& out) const
{
    // Bursts are fed outside any paint: the widget's own values, as its paint gets them.
    const auto& look = lookContext();
    // The glow setting has to match the one the strip paints with, since it moves the top of the
    // cells: at a strip height of 100 they start at 14 with glow and at 0 without.
    const auto layout = ChromaticStrip::layoutFor (strip.getWidth(), strip.getHeight(), effectiveGlowOn (look.values().glowEnabled));
    const float c = layout.cellWidth;
    if (c <= 0.0f || layout.cellHeight <= 0)
        return;

    const auto& paint = effectiveAccent (look.theme().accentPaint);
    forEachStruckPitchClass (newNotes, [&] (int pc)
                             {
        // The burst starts at the middle of the cell's top edge: with 30 px cells, pitch class 2
        // lies 2 * 33 + 15 = 81 px from the strip's left, with size 18 and emission width 21.
        Fx::BurstSpec b;
        b.x = (float) strip.getX() + layout.cellX (pc) + c / 2.0f;
        b.y = (float) strip.getY() + (float) layout.glowMargin;
        b.argb = paint.at ((float) pc / 11.0f) | 0xFF000000u;
        b.size = 0.6f * c;
        b.direction = -1.5707964f;
        b.spread = 0.5f;
        b.count = 8;
        b.speed = b.sizeFactor = b.lifeFactor = 1.0f;
        b.brightness = 0.8f;
        b.emissionWidth = 0.7f * c;
        b.shape = b.streak = b.ember = 0;
        b.scale = 1.0f;
        b.flash = 0.0f;
        b.children = 0;
        b.rate = b.gravity = b.turbulence = 0.0f;
        b.line = 0;
        b.lineX = b.lineY = b.wobble = 0.0f;
        b.drag = 1.0f;
        b.designed = 0;
        out.push_back (b); });
}

void ChromaticStripWidget::refreshNoteNames()
{
    const int style = namingStyle();
    if (style != strip.nameStyle)
    {
        strip.nameStyle = style;
        strip.repaint();
    }
    // Checked apart from the style, as either can change alone; two repaint calls in a row are
    // merged into one paint.
    if (keyIndex != strip.keyIndex)
    {
        strip.keyIndex = keyIndex;
        strip.repaint();
    }
}

void ChromaticStripWidget::fontFamilyChanged()
{
    if (fontFamily == strip.fontFamily)
        return;
    strip.fontFamily = fontFamily;
    strip.repaint();
}
