#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

/** Turns a raw MIDI byte stream (as a serial port or a pipe delivers it) into whole messages.
    The bytes come from outside: data bytes without a status are dropped, a message cut short by
    a new status byte is dropped, running status is honoured, real-time bytes pass through even
    in the middle of a message, and SysEx longer than kMaxSysExBytes is dropped whole.
    One thread at a time. */
class MidiByteParser
{
public:
    static constexpr size_t kMaxSysExBytes = 4096;

    using Sink = std::function<void (const juce::MidiMessage&)>;

    MidiByteParser();

    /** Parses the bytes, calling sink once per complete message, in stream order. */
    void feed (const uint8_t* bytes, size_t count, const Sink& sink);

    /** Forgets any partial message and the running status. */
    void reset();

private:
    void feedStatus (uint8_t status, const Sink& sink);
    void feedData (uint8_t data, const Sink& sink);

    static int dataBytesFor (uint8_t status);

    uint8_t runningStatus = 0; // channel status kept for running status, 0 none
    uint8_t status = 0;        // status of the message being assembled, 0 none
    uint8_t data[2] {};
    int dataCount = 0;
    int dataNeeded = 0;
    bool inSysEx = false;
    bool sysExOverflow = false;
    std::vector<uint8_t> sysEx;
};
