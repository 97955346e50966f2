#include "engine/midifile/MidiFileRequests.h"

#include "engine/midifile/MidiFileTransport.h"

#include <cmath>

void MidiFileRequests::start()
{
    silentChase = false;

    if (shown.loaded && std::abs (shown.displayPosition.load()) <= kAtStartSeconds)
        pendingCountIn = juce::jmax (0.0, countIn.load());

    playing.store (true, std::memory_order_release);
}

void MidiFileRequests::pause()
{
    playing = false;
}

void MidiFileRequests::stop()
{
    playing = false;
    requestSeek (0.0);
}

void MidiFileRequests::scrubTo (double targetSeconds)
{
    silentChase = true;
    flushRequest = true;
    playing = false;
    requestSeek (targetSeconds);
}

void MidiFileRequests::endScrub()
{
    silentChase = false;
    restrikeRequest = true;
}

void MidiFileRequests::requestSeek (double targetSeconds)
{
    seekTarget.store (targetSeconds, std::memory_order_relaxed);
    seekRequest.store (true, std::memory_order_release);
}
