/*
 * Compares the fault each slot from 1 up publishes with the one remembered from the last call, and
 * logs a line only on a difference, so a lasting fault isn't repeated.
 */
#include "engine/audio/SourceFaultLog.h"

#include "base/TonariumLog.h"

void SourceFaultLog::check (const SourceMixer& mixer)
{
    for (int slot = 1; slot < SourceMixer::kNumSources; ++slot)
    {
        const auto& published = mixer.published (slot);
        const auto fault = published.fault.load (std::memory_order_relaxed);
        // Going from stoppedArriving straight to clockOffRate logs one line; a fault that comes
        // and goes between two calls logs none.
        if (fault == last[(size_t) slot])
            continue;
        last[(size_t) slot] = fault;
        TonariumLog::write (describe (slot, fault, published.faultFigure.load (std::memory_order_relaxed)));
    }
}

juce::String SourceFaultLog::describe (int slot, SourceMixer::Fault fault, double figure)
{
    const juce::String source = "Capture source " + juce::String (slot) + ": ";
    switch (fault)
    {
        case SourceMixer::Fault::absurdRate:
            return source + "silent: it reports a rate of " + juce::String (figure, 1) + " Hz, which no source has.";
        case SourceMixer::Fault::clockOffRate:
            return source + "silent: its frames arrive " + juce::String (juce::roundToInt (figure)) + " ppm off the rate it reports, further than any clock drifts.";
        case SourceMixer::Fault::stoppedArriving:
            return source + "silent: nothing arrived for " + juce::String (figure, 1) + " s.";
        // The remembered faults start as none, so check gets here only after logging a fault for
        // that slot.
        case SourceMixer::Fault::none:
            break;
    }
    return source + "sounds again.";
}
