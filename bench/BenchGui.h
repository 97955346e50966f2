#pragma once

#include "look/HarmoFonts.h"

#include <juce_events/juce_events.h>

/** JUCE's GUI side and the embedded fonts, set up once for every benchmark that paints. JUCE is
    never shut down: the process ends right after the run, and a shutdown from a static
    destructor would run after the fonts' own statics are gone. */
inline void ensureGuiForBench()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    static const bool fonts = []
    {
        HarmoFonts::loadEmbeddedTypefaces();
        return true;
    }();
    juce::ignoreUnused (fonts);
}
