#pragma once

// What the layout and widget-settings targets make widgets with: the real widget types over a
// context that opens no device and reads no audio.

#include "canvas/WidgetType.h"
#include "engine/audio/AudioTap.h"
#include "engine/midi/MidiPorts.h"
#include "engine/midi/WidgetMidiHub.h"

#include <juce_events/juce_events.h>

namespace WidgetFuzzContext
{
/** No MIDI device exists: a layout naming one opens nothing. */
class NoPorts final : public MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback*) override { return nullptr; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
};

/** Made on first use with JUCE's message manager, and kept to the end: destroying them among the
    static destructors is not safe. */
inline const WidgetContext& get()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* ports = new NoPorts();
    static auto* hub = new WidgetMidiHub (*ports);
    static auto* tap = new AudioTap();
    static auto* keys = new juce::MidiKeyboardState();
    static const auto* context = new WidgetContext { *keys, []
                                                     { return false; },
                                                     [] (bool) {},
                                                     [] (int)
                                                     { return 0; },
                                                     *hub,
                                                     *tap };
    juce::ignoreUnused (juce);
    return *context;
}
} // namespace WidgetFuzzContext
