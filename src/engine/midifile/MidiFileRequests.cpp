/*
 * Turns transport calls into atomic flags and payloads for the audio thread to take, so none of
 * them moves the position itself.
 */
#include "engine/midifile/MidiFileRequests.h"

#include "engine/midifile/MidiFileTransport.h"

#include <cmath>

void MidiFileRequests::start()
{
    silentChase = false;

    // A file that ended without looping waits at its end: playing again starts from the top.
    const auto length = shown.lengthSeconds.load();
    // With a length of 10 s, positions from 9.999 s count as the end.
    const auto atEnd = shown.loaded && length > 0.0 && shown.displayPosition.load() >= length - kAtStartSeconds;
    if (atEnd)
        requestSeek (0.0);

    // atEnd is tested too because displayPosition may still show the end while the seek is
    // pending.
    if (shown.loaded && (atEnd || std::abs (shown.displayPosition.load()) <= kAtStartSeconds))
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
    // Release order makes the target visible to whoever acquires the flag; a second seek before
    // that replaces the first.
    seekRequest.store (true, std::memory_order_release);
}
