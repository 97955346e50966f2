#include "engine/midifile/MidiFileTransport.h"

#include <cmath>

void MidiFileTransport::start()
{
    silentChase = false;

    if (shown.loaded && std::abs (shown.displayPosition.load()) <= kAtStartSeconds)
        pendingCountIn = juce::jmax (0.0, countIn.load());

    playing.store (true, std::memory_order_release);
}

void MidiFileTransport::pause()
{
    playing = false;
}

void MidiFileTransport::stop()
{
    playing = false;
    requestSeek (0.0);
}

void MidiFileTransport::scrubTo (double targetSeconds)
{
    silentChase = true;
    flushRequest = true;
    playing = false;
    requestSeek (targetSeconds);
}

void MidiFileTransport::endScrub()
{
    silentChase = false;
    restrikeRequest = true;
}

void MidiFileTransport::requestSeek (double targetSeconds)
{
    seekTarget.store (targetSeconds, std::memory_order_relaxed);
    seekRequest.store (true, std::memory_order_release);
}
