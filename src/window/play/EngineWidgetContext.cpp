/*
 * Builds a bundle of references, pointers and small callbacks through which widgets reach the
 * engine; the lambdas hold play by reference, so calls read its current state.
 */
#include "window/play/EngineWidgetContext.h"

#include "engine/midi/WidgetMidiHub.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"

WidgetContext engineWidgetContext (PlayService& play, const MidiFileService& midiFile, std::function<void()> afterSustainChange)
{
    return {
        .keyboardState = play.keyboardState(),
        .sustain = [&play]
        { return play.sustain(); },
        // Saves nothing itself: the frame loop flushes the session state that carries the switch.
        .setSustain = [&play, after = std::move (afterSustainChange)] (bool on)
        {
            play.setSustain (on);
            if (after != nullptr)
                after(); },
        .padLevel = [&play] (int note)
        {
            // Notes outside 0 to 127 never reach velocityOf: -1 or 128 gives 100, while 0 and 127
            // are looked up.
            if (note < 0 || note > 127)
                return 100;
            return play.velocityOf (note); },
        .midiHub = WidgetMidiHub::system(),
        .audioTap = play.audioTap(),
        .midiFile = &midiFile.transport(),
        .metronome = &play.metronome(),
    };
}
