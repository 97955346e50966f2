// FFmpeg's two ProRes encoders writing 4444 with alpha (10-bit) at 1272 x 820, the main window's
// size: the processor time of every thread per frame, on one thread and on the codec's own
// threads, and the movie writer's cost per slot of a ProRes take whose window changes every slot
// and of one whose slots repeat a picture. A take at 30 fps has 33 ms a frame.
// Baseline (8 cores at 2.1 GHz, optimised build, load 3-5), CPU per frame of flat blocks over a
// ramp: prores_ks 90 ms on one thread and 101 ms on its threads (17 ms wall), prores_aw 15 ms and
// 18 ms (3.0 ms wall). The writer with prores_aw, a new picture of see-through blocks every slot:
// 40 ms in all (the conversion and the straight alpha on the caller's thread, the encoding on the
// codec's), 9.7 ms wall; a repeated slot 0.04 ms wall. The writer takes prores_aw, whose alpha
// also comes back exactly (FfmpegMovieWriter's tests).
#include "FrameTimes.h"
#include "WriterSlots.h"
#include "platform/video/FfmpegLibrary.h"
#include "platform/video/FfmpegMovieWriter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWidth = 1272, kHeight = 820, kFps = 30, kPictures = 8;

/** Pictures that change everywhere, as a window full of moving keys and light would, half of
    them see-through in parts. */
std::vector<juce::Image> windowPictures()
{
    std::vector<juce::Image> pictures;
    juce::Random random (5);
    for (int i = 0; i < kPictures; ++i)
    {
        juce::Image picture (juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colour (random.nextInt()).withAlpha (1.0f), 0.0f, 0.0f, juce::Colour (random.nextInt()).withAlpha (0.3f), (float) kWidth, (float) kHeight, false));
        g.fillAll();
        for (int k = 0; k < 300; ++k)
        {
            g.setColour (juce::Colour (random.nextInt()).withAlpha (random.nextFloat()));
            g.fillRect (random.nextInt (kWidth), random.nextInt (kHeight), 48, 32);
        }
        pictures.push_back (picture);
    }
    return pictures;
}

/** One encoder alone, the pictures already in its format; range(0) its threads (0: its choice). */
void proresEncoder (benchmark::State& state, const char* name)
{
    juce::String error;
    const auto* ff = FfmpegLibrary::load (error);
    const auto* codec = ff != nullptr ? ff->avcodec_find_encoder_by_name (name) : nullptr;
    if (codec == nullptr)
    {
        state.SkipWithError (ff == nullptr ? error.toRawUTF8() : "no such encoder");
        return;
    }
    auto* c = ff->avcodec_alloc_context3 (codec);
    c->width = kWidth;
    c->height = kHeight;
    c->time_base = { 1, kFps };
    c->framerate = { kFps, 1 };
    c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
    c->profile = 4; // 4444
    c->thread_count = (int) state.range (0);
    auto* packet = ff->av_packet_alloc();
    std::vector<AVFrame*> frames;
    if (ff->avcodec_open2 (c, codec, nullptr) < 0)
        state.SkipWithError ("the encoder did not open");
    else
    {
        for (int i = 0; i < kPictures; ++i)
        {
            auto* f = ff->av_frame_alloc();
            f->format = c->pix_fmt;
            f->width = kWidth;
            f->height = kHeight;
            ff->av_frame_get_buffer (f, 0);
            // A ramp under blocks of flat colour, in 10 bits, on every plane.
            for (int plane = 0; plane < 4; ++plane)
                for (int y = 0; y < kHeight; ++y)
                {
                    auto* row = reinterpret_cast<uint16_t*> (f->data[plane] + (size_t) y * (size_t) f->linesize[plane]);
                    for (int x = 0; x < kWidth; ++x)
                        row[x] = (uint16_t) ((x / 48 + y / 32 + i) % 3 == 0 ? ((x / 48) * 37 + (y / 32) * 53 + plane * 97) % 1024 : (x + y + plane * 97 + i * 31) % 1024);
                }
            frames.push_back (f);
        }
    }

    const auto drain = [&]
    {
        while (ff->avcodec_receive_packet (c, packet) == 0)
            ff->av_packet_unref (packet);
    };
    juce::int64 pts = 0;
    const auto cpuStart = processCpuMs();
    for (auto _ : state)
    {
        if (frames.empty())
            break;
        auto* f = frames[(size_t) (pts % kPictures)];
        f->pts = pts++;
        ff->avcodec_send_frame (c, f);
        drain();
    }
    if (! frames.empty())
    {
        ff->avcodec_send_frame (c, nullptr);
        drain();
    }
    reportCpuPerIteration (state, cpuStart);
    state.SetItemsProcessed (state.iterations());
    state.SetLabel (juce::String (name).toStdString() + (state.range (0) == 1 ? ", one thread" : ", the codec's threads") + ", 1272x820 4444 10-bit, budget 33 ms at 30 fps");

    for (auto* f : frames)
        ff->av_frame_free (&f);
    ff->av_packet_free (&packet);
    ff->avcodec_free_context (&c);
}

/** The movie writer's ProRes take: range(0) 1 gives a new picture every slot, 0 repeats one. */
void proresWriter (benchmark::State& state)
{
    const bool newPictures = state.range (0) == 1;
    const auto pictures = windowPictures();
    const juce::TemporaryFile movie (".mov");
    FfmpegMovieWriter writer;
    juce::String error;
    if (! writer.open ({ .file = movie.getFile(), .container = MovieWriter::Container::quickTime, .width = kWidth, .height = kHeight, .fps = kFps, .alpha = true }, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    const auto cpuStart = processCpuMs();
    // A repeated picture costs the encoder nothing, so only new ones wait for it.
    writeSlots (state, writer, newPictures ? EncoderWait::timed : EncoderWait::none, [&] (juce::int64 slot)
                { return &pictures[(size_t) (newPictures ? slot % kPictures : 0)]; });
    writer.finish (error); // the queue's last frames belong to the cost
    reportCpuPerIteration (state, cpuStart);
    state.SetItemsProcessed (state.iterations());
    state.SetLabel (newPictures ? "writer, prores_aw, a new picture every slot, wall time per frame at the encoder's pace"
                                : "writer, prores_aw, every slot repeating one picture");
}
} // namespace

BENCHMARK_CAPTURE (proresEncoder, prores_ks, "prores_ks")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK_CAPTURE (proresEncoder, prores_aw, "prores_aw")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK (proresWriter)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (3.0)->UseRealTime();
BENCHMARK (proresWriter)->Arg (0)->Unit (benchmark::kMicrosecond)->Iterations (300);
