#include "engine/midi/MidiByteParser.h"

MidiByteParser::MidiByteParser()
{
    sysEx.reserve (kMaxSysExBytes);
}

void MidiByteParser::reset()
{
    runningStatus = 0;
    status = 0;
    dataCount = 0;
    dataNeeded = 0;
    inSysEx = false;
    sysExOverflow = false;
    sysEx.clear();
}

int MidiByteParser::dataBytesFor (uint8_t s)
{
    if (s < 0xf0)
    {
        const auto kind = s & 0xf0;
        return (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
    }

    switch (s)
    {
        case 0xf1:
        case 0xf3:
            return 1;
        case 0xf2:
            return 2;
        case 0xf6:
            return 0;
        default:
            return -1; // undefined (0xf4, 0xf5) or handled elsewhere
    }
}

void MidiByteParser::feed (const uint8_t* bytes, size_t count, const Sink& sink)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto byte = bytes[i];

        if (byte >= 0xf8)
        {
            // Real-time: a single byte that may sit inside any other message. 0xf9 and 0xfd are
            // undefined and skipped.
            if (byte != 0xf9 && byte != 0xfd)
                sink (juce::MidiMessage (byte));
            continue;
        }

        if ((byte & 0x80) != 0)
            feedStatus (byte, sink);
        else
            feedData (byte, sink);
    }
}

void MidiByteParser::feedStatus (uint8_t s, const Sink& sink)
{
    if (inSysEx)
    {
        inSysEx = false;

        if (s == 0xf7 && ! sysExOverflow)
            sink (juce::MidiMessage::createSysExMessage (sysEx.data(), (int) sysEx.size()));

        sysEx.clear();
        sysExOverflow = false;

        if (s == 0xf7)
            return;
        // Any other status ends the SysEx unterminated: it is dropped and the status counts.
    }

    status = 0;
    dataCount = 0;

    if (s == 0xf0)
    {
        runningStatus = 0;
        inSysEx = true;
        return;
    }

    if (s >= 0xf0)
    {
        // System common messages cancel running status.
        runningStatus = 0;
        const auto needed = dataBytesFor (s);

        if (needed == 0)
            sink (juce::MidiMessage (s));
        else if (needed > 0)
        {
            status = s;
            dataNeeded = needed;
        }

        return;
    }

    runningStatus = s;
    status = s;
    dataNeeded = dataBytesFor (s);
}

void MidiByteParser::feedData (uint8_t d, const Sink& sink)
{
    if (inSysEx)
    {
        if (sysEx.size() < kMaxSysExBytes)
            sysEx.push_back (d);
        else
            sysExOverflow = true;
        return;
    }

    if (status == 0)
    {
        if (runningStatus == 0)
            return; // a data byte with no status to belong to

        status = runningStatus;
        dataNeeded = dataBytesFor (status);
        dataCount = 0;
    }

    data[dataCount++] = d;

    if (dataCount < dataNeeded)
        return;

    if (dataNeeded == 1)
        sink (juce::MidiMessage (status, data[0]));
    else
        sink (juce::MidiMessage (status, data[0], data[1]));

    // A channel message leaves its status running; a system common one does not.
    status = 0;
    dataCount = 0;
}
