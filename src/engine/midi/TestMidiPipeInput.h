#pragma once

#include "engine/midi/MidiByteParser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <vector>

/** A developer MIDI input fed with raw MIDI bytes through a named pipe, for running the
    application where no MIDI hardware exists. Switched on by the environment variable
    TONARIUM_TEST_MIDI_PIPE (the pipe's path). A reader thread waits on the pipe, so the message
    thread never does, and sleeps until bytes come or the pipe's folder changes. It holds the pipe
    open for reading and writing from the first time
    it finds it, so writers may open and close it any number of times, one right after another,
    and nothing they wrote is dropped between them; a pipe removed and made again at the path is
    followed. The bytes are outside input and go through `MidiByteParser`.

    Listeners receive every parsed message on the reader thread, time-stamped in seconds of the
    high-resolution millisecond counter, as JUCE's own inputs stamp them.
*/
class TestMidiPipeInput final : private juce::Thread
{
public:
    static constexpr const char* kName = "Tonarium Test Input";
    static constexpr const char* kIdentifier = "tonarium-test-midi-pipe";
    static constexpr const char* kEnvironmentVariable = "TONARIUM_TEST_MIDI_PIPE";

    /** Starts reading the pipe at path; a missing pipe is looked for when its folder changes
        (every 250 ms while the folder itself is missing). */
    explicit TestMidiPipeInput (const juce::String& pipePath);
    ~TestMidiPipeInput() override;

    /** The input the environment asks for, or null when the variable is unset or empty. */
    static std::unique_ptr<TestMidiPipeInput> fromEnvironment();

    static juce::MidiDeviceInfo deviceInfo() { return { kName, kIdentifier }; }

    /** Adds a listener; adding one twice has no further effect. [[ any_thread ]] */
    void addListener (juce::MidiInputCallback* listener);

    /** Removes a listener; once this returns it is never called again. [[ any_thread ]] */
    void removeListener (juce::MidiInputCallback* listener);

    bool hasListener (juce::MidiInputCallback* listener) const;

    /** Parses bytes as if they came through the pipe. [[ reader thread, or tests ]] */
    void deliverBytes (const uint8_t* bytes, size_t count);

private:
    void run() override;

    const juce::String path;
    const int wakeUp; // an eventfd the destructor writes, ending the reader's sleep
    MidiByteParser parser;
    mutable std::mutex listenerLock; // held while delivering, so removal waits for a delivery
    std::vector<juce::MidiInputCallback*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestMidiPipeInput)
};
