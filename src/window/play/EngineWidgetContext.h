#pragma once

#include "canvas/WidgetType.h"

#include <functional>

class MidiFileService;
class PlayService;

/** The widgets' context bound to the engine's play service (its shared key state, the sustain
    switch and the velocities the audio thread publishes) and the MIDI file player's transport.
    `afterSustainChange` runs after every flip of the switch, as every keyboard draws it. The
    services outlive every widget. [[ message_thread ]] */
WidgetContext engineWidgetContext (PlayService& play, const MidiFileService& midiFile, std::function<void()> afterSustainChange);
