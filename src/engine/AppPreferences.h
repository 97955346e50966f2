#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The MIDI input lists of the preferences (inputs the user silenced or switched off).
    [[ message_thread ]]
*/

/** True when list names the device with this identifier and name. A saved entry also matches by
    name when its identifier is empty, or when no available input has its identifier any more
    (the device came back under a new one); while some available input still has it, the entry
    means that other device. available is the system's current list of MIDI inputs. */
bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name, const juce::Array<juce::MidiDeviceInfo>& available);

/** The same, against juce::MidiInput::getAvailableDevices(). */
bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name);

/** Removes every entry with the device's identifier or name (each when not empty), then appends
    the device when include is true. */
void midiDeviceListSet (juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& device, bool include);
