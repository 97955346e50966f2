// One frame of the circle of fifths and of the note pills: the music state handed over (a held
// chord, the common case, and a change of chord) and the paint that follows. Budget: a 60 Hz
// frame (16.7 ms) for the whole window; a held chord must cost next to nothing.
#include "BenchGui.h"
#include "engine/midi/WidgetMidiHub.h"
#include "look/HarmoFonts.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"
#include "widgets/harmony/NotePillsWidget.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
NoMidiPorts noPorts;
WidgetMidiHub noHub { noPorts };

const AccentPaint kGradient { 0xFFFF5B5B, { { 0.0f, 0xFFFF5B5B }, { 0.5f, 0xFFEAB308 }, { 1.0f, 0xFF3DDC8A } } };

/** Arguments: glow on, and whether the chord changes every frame (two chords alternating). */
void circleFrame (benchmark::State& state)
{
    // Per run, as the processor figures do: the widgets' rescan timers must stop before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;
    HarmoFonts::loadEmbeddedTypefaces();
    const bool glow = state.range (0) != 0, changing = state.range (1) != 0;
    WidgetPaint::Scope scope (glow, 1.0f, kGradient);
    CircleOfFifthsWidget widget (noHub);
    widget.setBounds (0, 0, 320, 320);
    widget.cofHighlightRoot = true;
    const MusicState chords[] { makeMusicState ({ 52, 60, 67, 71 }, {}, 0, {}), makeMusicState ({ 50, 57, 60, 65 }, {}, 0, {}) };
    juce::Image target (juce::Image::ARGB, 320, 320, true);
    int frame = 0;
    for (auto _ : state)
    {
        widget.setMusicState (chords[changing ? (frame++ & 1) : 0]);
        juce::Graphics g (target);
        widget.chart.paint (g);
    }
    state.SetLabel ("320 px, four lit");
}

/** Arguments: label mode, and whether the chord changes every frame. */
void pillsFrame (benchmark::State& state)
{
    // Per run, as the processor figures do: the widgets' rescan timers must stop before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;
    HarmoFonts::loadEmbeddedTypefaces();
    const bool changing = state.range (1) != 0;
    WidgetPaint::Scope scope (true, 1.0f, kGradient);
    NotePillsWidget widget (noHub);
    widget.setBounds (0, 0, 480, 48);
    widget.setLabelMode ((int) state.range (0));
    const MusicState chords[] { makeMusicState ({ 52, 60, 67, 71 }, {}, 0, {}), makeMusicState ({ 50, 57, 60, 65 }, {}, 0, {}) };
    juce::Image target (juce::Image::ARGB, 480, 48, true);
    int frame = 0;
    for (auto _ : state)
    {
        widget.setMusicState (chords[changing ? (frame++ & 1) : 0]);
        juce::Graphics g (target);
        widget.paintEntireComponent (g, true);
    }
    state.SetLabel ("480 x 48, four pills");
}
} // namespace

BENCHMARK (circleFrame)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 1, 1 })->ArgNames ({ "glow", "changing" })->Unit (benchmark::kMicrosecond);
BENCHMARK (pillsFrame)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->ArgNames ({ "mode", "changing" })->Unit (benchmark::kMicrosecond);
