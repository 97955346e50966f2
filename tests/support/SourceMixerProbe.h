#pragma once

#include "engine/audio/SourceMixer.h"

#include <vector>

/** The consumer side of a SourceMixer for tests and benchmarks: a slot's ring and read state, and
    the scratch buffers, which the mixer keeps private to its reader. */
struct SourceMixerProbe
{
    using Slot = SourceMixer::Source;

    static Slot& slot (SourceMixer& mixer, int sourceIndex) { return mixer.sources[(size_t) sourceIndex]; }
    static const Slot& slot (const SourceMixer& mixer, int sourceIndex) { return mixer.sources[(size_t) sourceIndex]; }

    /** Scratch the reader drains a ring into; the benchmarks drain into it as the reader would. */
    static std::vector<float>& drainedLeft (SourceMixer& mixer) { return mixer.inL; }
    static std::vector<float>& drainedRight (SourceMixer& mixer) { return mixer.inR; }

    /** The reader's output buffers (one block). */
    static const std::vector<float>& convertedLeft (const SourceMixer& mixer) { return mixer.outL; }
    static const std::vector<float>& convertedRight (const SourceMixer& mixer) { return mixer.outR; }
};
