#pragma once

#include "canvas/VizWidget.h"

#include <memory>

/** Makes the harmony widget of a catalogue type id: "circleOfFifths", "notePills",
    "chromaticStrip" or "keyBadge"; null for any other type, so a widget factory can ask this
    first and fall through. [[ message_thread ]] */
std::unique_ptr<VizWidget> makeHarmonyWidget (const juce::String& type, MidiPorts& ports = MidiPorts::system());
