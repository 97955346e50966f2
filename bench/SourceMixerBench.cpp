// A producer's push and the audio thread's drain of one source slot, and the analysis tap's
// write: per block of the audio callback. Budget: a small fraction of a 256-sample block
// (5.3 ms at 48 kHz); baseline: copying the same frames with memcpy.
#include "engine/audio/AudioTap.h"
#include "engine/audio/SourceMixer.h"
#include "support/SourceMixerProbe.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
void memcpyBaseline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    // Allocated before the loop, where the timer is not yet running, so only the copies are
    // measured.
    std::vector<float> source ((size_t) blockSize, 0.5f), ringL ((size_t) blockSize), ringR ((size_t) blockSize),
        outL ((size_t) blockSize), outR ((size_t) blockSize);

    for (auto _ : state)
    {
        std::memcpy (ringL.data(), source.data(), (size_t) blockSize * sizeof (float));
        std::memcpy (ringR.data(), source.data(), (size_t) blockSize * sizeof (float));
        std::memcpy (outL.data(), ringL.data(), (size_t) blockSize * sizeof (float));
        std::memcpy (outR.data(), ringR.data(), (size_t) blockSize * sizeof (float));
        benchmark::DoNotOptimize (outR.data());
    }

    // Counts frames, not samples: a stereo block of 256 adds 256, so the rates of the three
    // benches compare directly.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Producer and consumer take turns on one thread, so the figure holds no contention between them.
void pushAndDrain (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    SourceMixer mixer;
    mixer.prepare (48000.0, blockSize);
    std::vector<float> left ((size_t) blockSize, 0.5f), right ((size_t) blockSize, -0.5f);
    const float* channels[] { left.data(), right.data() };
    auto& slot = SourceMixerProbe::slot (mixer, SourceMixer::kDesktopSource);

    for (auto _ : state)
    {
        // The source's rate equals the one given to prepare.
        mixer.pushSource (SourceMixer::kDesktopSource, channels, 2, blockSize, 48000.0);
        const int n = slot.peek (SourceMixerProbe::drainedLeft (mixer).data(), SourceMixerProbe::drainedRight (mixer).data(), blockSize);
        // Consumes exactly the count peek returned, so a short read never releases frames that
        // were not read.
        slot.consume (n);
        benchmark::DoNotOptimize (SourceMixerProbe::drainedRight (mixer).data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Nothing reads the tap here: the figure is the writer's cost alone.
void tapWrite (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioTap tap;
    std::vector<float> left ((size_t) blockSize, 0.5f), right ((size_t) blockSize, -0.5f);

    for (auto _ : state)
    {
        tap.write (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (tap.ringL.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// All three benches take the same sizes, so compare rows of equal size; at 48 kHz they last about
// 1.3, 5.3 and 21.3 ms.
BENCHMARK (memcpyBaseline)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (pushAndDrain)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (tapWrite)->Arg (64)->Arg (256)->Arg (1024);
