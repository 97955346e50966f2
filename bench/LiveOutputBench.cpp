// The live output's cost: the pass that divides colour by alpha for the straight stream, over a
// full-HD picture (aim: 1 ms or less; each kernel beside it), and what publishing a frame costs with a consumer linked
// to each stream of a private PipeWire daemon: the frame loop's part (handing the picture over)
// and the whole way to both streams' buffers.

#include "platform/LiveOutputPixels.h"
#include "platform/PipeWireLiveOutput.h"
#include "platform/video/VideoTakeSeams.h"
#include "support/PipeWireConsumer.h"
#include "support/PrivatePipeWire.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace
{
constexpr int kHdWidth = 1920, kHdHeight = 1080;

/** A window picture of the usual mix: opaque, glowing edges and see-through parts. */
std::vector<juce::uint32> mixedPicture()
{
    std::vector<juce::uint32> pixels ((size_t) kHdWidth * kHdHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const auto a = (juce::uint32) ((i / 7) % 3 == 0 ? 255 : (i * 37) % 256);
        const auto c = a / 2;
        pixels[i] = (a << 24) | (c << 16) | (c << 8) | (a / 3);
    }
    return pixels;
}

void unpremultiplyFullHd (benchmark::State& state)
{
    const auto src = mixedPicture();
    std::vector<juce::uint32> dst (src.size());
    for (auto _ : state)
    {
        LiveOutputPixels::publish ({ reinterpret_cast<const std::uint8_t*> (src.data()), kHdWidth, kHdHeight, kHdWidth * 4 },
                                   { reinterpret_cast<std::uint8_t*> (dst.data()), dst.size() * 4, kHdWidth * 4 },
                                   true);
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) src.size() * 4);
}
BENCHMARK (unpremultiplyFullHd)->Unit (benchmark::kMillisecond);

/** Each kernel on its own, the scalar one as the baseline: 0 scalar, 1 SSE2, 2 AVX2. The
    division per pixel the pass first made, left to the compiler's own vectorising with an AVX2
    copy, took 1.44 ms a frame on a quiet machine. */
void unpremultiplyFullHdKernel (benchmark::State& state)
{
    const auto kernel = (LiveOutputPixels::Kernel) state.range (0);
    if (! LiveOutputPixels::kernelAvailable (kernel))
    {
        state.SkipWithError ("this processor lacks the kernel");
        return;
    }
    const auto src = mixedPicture();
    std::vector<juce::uint32> dst (src.size());
    for (auto _ : state)
    {
        for (int y = 0; y < kHdHeight; ++y)
            LiveOutputPixels::unpremultiplyRowWith (kernel, src.data() + (size_t) y * kHdWidth, dst.data() + (size_t) y * kHdWidth, kHdWidth);
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) src.size() * 4);
}
BENCHMARK (unpremultiplyFullHdKernel)->Arg ((int) LiveOutputPixels::Kernel::scalar)->Arg ((int) LiveOutputPixels::Kernel::sse2)->Arg ((int) LiveOutputPixels::Kernel::avx2)->Unit (benchmark::kMillisecond);

struct FixedFrames final : VideoFrameSource
{
    bool geometry (Geometry& out) override
    {
        out = { kHdWidth, kHdHeight, 1.0 };
        return true;
    }
    bool start (juce::Rectangle<int>, int, int, int, bool, PictureCallback, juce::String&) override { return true; }
    void stop() override {}
};

/** Both streams published at full HD with a consumer on each; the picture is offered by hand. */
struct LinkedOutput
{
    LinkedOutput()
    {
        picture = juce::Image (juce::Image::ARGB, kHdWidth, kHdHeight, true, juce::SoftwareImageType());
        picture.clear ({ 0, 0, kHdWidth, kHdHeight / 2 }, juce::Colour (0x80ff8000));
        juce::String error;
        ok = daemon.start (error);
        output.makeFrameSource = [] (void*) -> std::unique_ptr<VideoFrameSource>
        { return std::make_unique<FixedFrames>(); };
        int view = 0;
        ok = ok && output.start (&view, 0, "Tonarium", LiveOutput::bothAlphaModes, error) && straight.connect (error) && premul.connect (error);
        if (! ok)
            problem = error;
        // Both consumers linked and streaming before anything is measured.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (ok && (output.counts (0).published == 0 || output.counts (1).published == 0) && juce::Time::getMillisecondCounter() < deadline)
        {
            output.offer (picture);
            juce::Thread::sleep (16);
        }
    }

    /** Offers the picture until both streams published it once more. */
    bool publishOne()
    {
        const auto a = output.counts (0).published, b = output.counts (1).published;
        // Offered once, as the frame loop would, then again only if it was lost.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            output.offer (picture);
            const auto retry = juce::Time::getMillisecondCounterHiRes() + 50.0;
            while (juce::Time::getMillisecondCounterHiRes() < retry)
            {
                if (output.counts (0).published > a && output.counts (1).published > b)
                    return true;
                std::this_thread::yield();
            }
        }
        return false;
    }

    PrivatePipeWire daemon;
    PipeWireLiveOutput output;
    PipeWireConsumer straight { "Tonarium" }, premul { "Tonarium Premultiplied" };
    juce::Image picture;
    bool ok = false;
    juce::String problem;
};

void liveOutputFrameLoopPart (benchmark::State& state)
{
    LinkedOutput linked;
    if (! linked.ok)
    {
        state.SkipWithError (linked.problem.toRawUTF8());
        return;
    }
    for (auto _ : state)
        linked.output.offer (linked.picture);
}
BENCHMARK (liveOutputFrameLoopPart)->Unit (benchmark::kMicrosecond);

void liveOutputFramePublishedToBothStreams (benchmark::State& state)
{
    LinkedOutput linked;
    if (! linked.ok || ! linked.publishOne())
    {
        state.SkipWithError (linked.problem.isNotEmpty() ? linked.problem.toRawUTF8() : "no frame reached the streams");
        return;
    }
    for (auto _ : state)
        if (! linked.publishOne())
            state.SkipWithError ("a frame did not reach the streams");
    state.counters["skipped"] = (double) (linked.output.counts (0).skipped + linked.output.counts (1).skipped);
}
BENCHMARK (liveOutputFramePublishedToBothStreams)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
