#pragma once

#include "engine/audio/SourceMixer.h"

#include <array>

/** Says in the log why a pushed source fell silent, once when its reader finds the fault and
    once when it sounds again: the reader only publishes the fault, as the audio thread may not
    log. [[ message_thread ]]
*/
class SourceFaultLog
{
public:
    /** Logs each slot whose fault changed since the last call. */
    void check (const SourceMixer& mixer);

    /** The line for a fault, as the log shows it. */
    static juce::String describe (int slot, SourceMixer::Fault fault, double figure);

private:
    std::array<SourceMixer::Fault, SourceMixer::kNumSources> last {};
};
