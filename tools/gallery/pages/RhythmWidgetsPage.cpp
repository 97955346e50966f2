// The beat bar in both styles while the metronome runs (with subdivision ticks, with and without
// glow) and the pad grid with lit pads in the accent and in Magma, labelled by number and by name.

#include "GalleryPage.h"

#include "engine/audio/Metronome.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/timeline/BeatBarWidget.h"
#include "widgets/timeline/PadGridWidget.h"

#include <array>

namespace
{
// Freezes a metronome partway through a bar and a fixed set of sounding notes, then shows them
// through six widgets. The constructor puts the shared metronome and the music state in place
// before it builds the table of cells. That table drives the rest: resized turns a cell's index
// into a column and row, and paint draws the caption, a panel and the widget itself under the
// cell's own glow and accent.
constexpr int kRhythmCellW = 420, kRhythmBeatH = 110, kRhythmPadH = 300, kRhythmGap = 24;
constexpr int kRhythmBlock = 480;

struct RhythmCell
{
    const char* caption;
    VizWidget* widget;
    bool glow;
    AccentPaint accent;
};

class RhythmWidgets final : public juce::Component
{
public:
    RhythmWidgets()
    {
        // Into the second beat of a bar at 120 BPM, a third of the way through it.
        metronome.prepare (48000.0);
        metronome.controls().running = true;
        metronome.controls().resetRequest = true;
        metronome.controls().subdivision = 2;
        // The buffer is just something for advance to work on and is never played; the position
        // the metronome reaches is what counts.
        juce::AudioBuffer<float> clicks (2, kRhythmBlock);
        // 67 blocks of 480 frames make 32160 frames. A beat at 120 BPM lasts 24000 frames at 48
        // kHz, which leaves 8160, or 0.34 of the second beat.
        for (int i = 0; i < 67; ++i)
            metronome.advance (clicks, kRhythmBlock, nullptr, {});

        dots.style = BeatBarWidget::Style::dots;
        dotsGlow.style = BeatBarWidget::Style::dots;

        const std::vector<int> sounding { 36, 40, 43, 47, 50 };
        for (auto* grid : { &accentPads, &magmaPads })
            grid->setMusicState (makeMusicState (sounding, sounding, 0, {}));
        accentPads.labels = 1;
        magmaPads.labels = 2;
        magmaPads.colorMap = 1;

        // The order sets the layout: the first four entries fill the two low rows and the last two
        // the tall pad row.
        cells = { { { "Blocks, eighth-note ticks, no glow", &blocks, false, {} },
                    { "Blocks with glow", &blocksGlow, true, {} },
                    { "Dots, no glow", &dots, false, {} },
                    { "Dots with glow", &dotsGlow, true, {} },
                    { "Pads in the accent gradient with glow, numbered", &accentPads, true, kGradient },
                    { "Pads in Magma with glow, note names", &magmaPads, true, {} } } };
        for (auto& cell : cells)
            addChildComponent (cell.widget); // painted by hand inside a paint scope, as a frame does
    }

    static int width() { return 2 * kMargin + 2 * kRhythmCellW + kRhythmGap; }
    static int height() { return 2 * kMargin + 2 * (kRhythmBeatH + kLabelH + kRhythmGap) + kRhythmPadH + kLabelH; }

    void resized() override
    {
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const int column = (int) i % 2, row = (int) i / 2;
            // y is the widget's top, with the caption's strip already left above it. The formula
            // also holds for the tall row, since both rows above it have the beat bar's height.
            const int y = kMargin + kLabelH + row * (kRhythmBeatH + kLabelH + kRhythmGap);
            cells[i].widget->setBounds (kMargin + column * (kRhythmCellW + kRhythmGap), y, kRhythmCellW, row < 2 ? kRhythmBeatH : kRhythmPadH);
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        for (auto& cell : cells)
        {
            auto& widget = *cell.widget;
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
            g.drawText (cell.caption, widget.getX(), widget.getY() - kLabelH, kRhythmCellW, kLabelH - 4, juce::Justification::centredLeft);
            g.setColour (juce::Colour (theme.bgElevated).withAlpha (0.4f));
            g.fillRoundedRectangle (widget.getBounds().toFloat(), 6.0f);

            // The scope must live until the widget has painted; it ends with this pass of the
            // loop, so one cell's glow and accent do not reach the next.
            const WidgetPaint::Scope scope (cell.glow, 1.0f, cell.accent);
            juce::Graphics::ScopedSaveState saved (g);
            // The widget draws from 0, 0, so the origin moves first and the clip is then given in
            // local bounds. The saved state undoes both before the next caption is drawn in page
            // coordinates.
            g.setOrigin (widget.getPosition());
            g.reduceClipRegion (widget.getLocalBounds());
            widget.paintEntireComponent (g, true);
        }
    }

private:
    // Members are built in declaration order, so the metronome and the keyboard state have to
    // stand before the widgets that take them.
    Metronome metronome;
    juce::MidiKeyboardState keys;
    BeatBarWidget blocks { metronome }, blocksGlow { metronome }, dots { metronome }, dotsGlow { metronome };
    // Gives one of five values from 30 to 126 by note: 36 gives 54, 43 gives 102 and 40 gives 30.
    PadGridWidget accentPads { keys, [] (int note)
                               { return 30 + (note % 5) * 24; },
                               WidgetMidiHub::system() };
    PadGridWidget magmaPads { keys, [] (int note)
                              { return 30 + (note % 5) * 24; },
                              WidgetMidiHub::system() };
    std::array<RhythmCell, 6> cells;
};
} // namespace

GalleryPage rhythmWidgetsPage()
{
    return { "rhythm-widgets", RhythmWidgets::width(), RhythmWidgets::height(), []
             { return std::make_unique<RhythmWidgets>(); } };
}
