#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** What the window may do with the silent MIDI inputs: open and close them. The collector their
    messages go to, and its switch, stay with the audio side. [[ message_thread ]]
*/
class SilentMidiInputControl
{
public:
    virtual ~SilentMidiInputControl() = default;

    /** Opens every available input for which `isSilent` is true and that is not open yet, and
        starts it; stops and closes the open ones that are no longer silent or no longer present.
        The caller decides how a device matches its saved list (by identifier, or by name when
        the identifier changed). */
    virtual void syncInputs (MidiPorts& ports, const std::function<bool (const juce::MidiDeviceInfo&)>& isSilent) = 0;

    /** True when an input with this identifier is open. */
    virtual bool isOpen (const juce::String& identifier) const = 0;

    /** The identifiers of the open inputs, in the order they were opened. */
    virtual juce::StringArray openInputs() const = 0;

    /** Stops and closes every open input. */
    virtual void closeAll() = 0;
};
