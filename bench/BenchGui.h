#pragma once

#include "look/HarmoFonts.h"

#include <juce_events/juce_events.h>

/** JUCE's GUI side and the embedded fonts, set up once for every benchmark that paints. */
inline void ensureGuiForBench()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static const bool fonts = []
    {
        HarmoFonts::loadEmbeddedTypefaces();
        return true;
    }();
    juce::ignoreUnused (fonts);
}
