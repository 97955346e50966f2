// The one place where a catalogue type id becomes a widget bound to the processor's objects.

#include "engine/PluginProcessor.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "widgets/harmony/HarmonyWidgets.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "window/PendingWidget.h"
#include "window/PluginEditor.h"

namespace
{
/** Types whose widgets this build does not have yet: a stand-in keeps their place and settings. */
bool isPendingType (const juce::String& typeId)
{
    static const char* const pending[] { "pianoRoll", "musicStaff", "padGrid", "metronome", "beatBar", "oscilloscope", "spectrum", "spectrogram", "waveform", "vuMeter", "loudness", "stereometer", "camera" };
    return std::any_of (std::begin (pending), std::end (pending), [&] (const char* id)
                        { return typeId == id; });
}
} // namespace

std::unique_ptr<VizWidget> AudioPluginAudioProcessorEditor::makeWidget (const juce::String& typeId)
{
    if (typeId == "keyboard")
        return std::make_unique<KeyboardWidget> (audioProcessor.play().keyboardState(), sustainGetter(), sustainSetter());

    if (typeId == "chordName")
        return std::make_unique<ChordNameWidget>();

    if (auto harmony = makeHarmonyWidget (typeId))
        return harmony;

    if (isPendingType (typeId))
        return std::make_unique<PendingWidget> (typeId);

    return {};
}

std::function<bool()> AudioPluginAudioProcessorEditor::sustainGetter()
{
    return [&play = audioProcessor.play()]
    { return play.sustain(); };
}

std::function<void (bool)> AudioPluginAudioProcessorEditor::sustainSetter()
{
    // Saves nothing itself: the frame loop flushes the session state that carries the setting.
    return [this] (bool on)
    {
        audioProcessor.play().setSustain (on);
        if (canvas != nullptr)
            canvas->repaint();
    };
}

std::function<int (int)> AudioPluginAudioProcessorEditor::levelLookup()
{
    return [this] (int note)
    {
        if (note < 0 || note > 127)
            return 100;
        return (int) audioProcessor.play().noteState().published().noteVelocity[(size_t) note].load (std::memory_order_relaxed);
    };
}
