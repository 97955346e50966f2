#pragma once

#include "engine/audio/PermissionRequest.h"

#include <juce_core/juce_core.h>

class AudioInputSource;
class AudioPluginAudioProcessor;
class DesktopAudioSource;
class SilentMidiInputs;
class SourceMixer;

/** The audio sources the window switches and levels: the source mixer's slots, the audio input
    and the desktop audio, and the permissions they ask for. Handed out by the processor, which
    outlives it. [[ message_thread ]]
*/
class SourcesService
{
public:
    explicit SourcesService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    /** The slots' gains, switches and routing. */
    SourceMixer& mixer() noexcept;

    AudioInputSource& audioInput() noexcept;
    DesktopAudioSource& desktopAudio() noexcept;

    /** Switches the audio input on the saved device and mono choice. */
    void setInputEnabled (bool on);

    /** Switches the desktop audio. */
    void setDesktopEnabled (bool on);

    /** Pushes only the first input channel when on; kept in the settings as well. */
    void setInputMono (bool mono);

    /** The MIDI inputs kept open to be seen, never routed to the instrument. */
    SilentMidiInputs& silentMidiInputs() noexcept;

    /** A permission a source asked for since the last call, or none. */
    Permission takePermissionRequest();

    /** The rate the device was last prepared at (44.1 kHz before). */
    double preparedSampleRate() const noexcept;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcesService)
};
