#include "window/play/EngineWidgetContext.h"

#include "engine/PluginProcessor.h"
#include "engine/midi/WidgetMidiHub.h"

WidgetContext engineWidgetContext (AudioPluginAudioProcessor& processor, std::function<void()> afterSustainChange)
{
    auto& play = processor.settings.play;
    auto& notes = processor.noteState;

    return {
        .keyboardState = processor.keyboardState,
        .sustain = [&play]
        { return play.sustainEnabled.load(); },
        // Saves nothing itself: the frame loop flushes the session state that carries the switch.
        .setSustain = [&play, after = std::move (afterSustainChange)] (bool on)
        {
            play.sustainEnabled = on;
            if (after != nullptr)
                after(); },
        .padLevel = [&notes] (int note)
        {
            if (note < 0 || note > 127)
                return 100;
            return (int) notes.published().noteVelocity[(size_t) note].load (std::memory_order_relaxed); },
        .midiHub = WidgetMidiHub::system(),
    };
}
