#pragma once

#include "engine/midi/MidiPorts.h"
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

/** No devices: a widget's own-input rescan has nothing to open, as in a measurement it should. */
struct NoMidiPorts final : MidiPorts
{
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback*) override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return {}; }
};
