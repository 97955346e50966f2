/*
 * Returns the context's metronome, or one static instance shared by every context without one.
 */
#include "widgets/timeline/IdleMetronome.h"

#include "canvas/WidgetType.h"
#include "engine/audio/Metronome.h"

Metronome& metronomeOf (const WidgetContext& context)
{
    if (context.metronome != nullptr)
        return *context.metronome;
    static Metronome idle; // no audio thread advances it
    return idle;
}
