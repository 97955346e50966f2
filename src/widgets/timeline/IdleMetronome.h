#pragma once

struct WidgetContext;
class Metronome;

/** The metronome a context hands its widgets: the engine's, or, on a canvas without an engine
    (the gallery, a test), one that never runs, so the widgets still stand and show 120 BPM in 4/4.
    [[ message_thread ]] */
Metronome& metronomeOf (const WidgetContext& context);
