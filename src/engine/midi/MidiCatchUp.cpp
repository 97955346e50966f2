#include "engine/midi/MidiCatchUp.h"

#include <cmath>
#include <limits>

MidiCatchUp::MidiCatchUp()
{
    held.ensureSize (kHeldBytes);
}

void MidiCatchUp::restart (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    lastBlockMs = juce::Time::getMillisecondCounterHiRes();
}

bool MidiCatchUp::beforeBlock (juce::MidiMessageCollector& collector, int numSamples) noexcept
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto waitedMs = now - lastBlockMs;
    const auto began = lastBlockMs > 0.0;
    lastBlockMs = now;

    const auto waitedSamples = waitedMs * 0.001 * rate;
    if (! began || numSamples <= 0 || waitedSamples <= (double) numSamples * kLongWaitBlocks)
        return false;

    // A block at least as long as the wait (and a second more, for the collector's own clock)
    // takes every event without scaling any out: each lands as far from its end as it arrived
    // before now.
    constexpr auto kLongest = (double) (std::numeric_limits<int>::max() / 4);
    const auto whole = (int) std::min (kLongest, std::ceil (waitedSamples + rate) + numSamples);
    held.clear();
    collector.removeNextBlockOfMessages (held, whole);

    // Queued again over the last block's length before now, each as far into it as it arrived
    // into the wait: the next block spreads them over itself in the order and at the distances
    // they were played. The collector's clock restarted at the removal, just before this.
    const auto nowSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto blockSeconds = numSamples / rate;
    for (const auto event : held)
    {
        const auto intoWait = juce::jlimit (0.0, 1.0, 1.0 - (whole - event.samplePosition) / waitedSamples);
        collector.addMessageToQueue (juce::MidiMessage (event.data, event.numBytes, nowSeconds - (1.0 - intoWait) * blockSeconds));
    }
    return true;
}
