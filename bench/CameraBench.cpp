// A camera's frame on its frame thread: one the camera agreed to, and one whose header declares
// another size (a faulty camera, or a process feeding a loopback device).
//
// Budget: a camera sends 30 frames a second; a refused frame should cost next to nothing (before
// the size was checked, the 165-byte frame below declaring 8192 x 8192 was decoded: 2.6-3.3 s of
// CPU and 277 MB each).
//
// Measured in the Debug tree (unoptimised; 8 shared cores at load 70 from other builds):
//   BM_CameraFrameOfTheAgreedSize      1.47 ms CPU (a 15 KB frame of 1280 x 720 decoded)
//   BM_CameraFrameDeclaringAnotherSize 0.50 us CPU (the 165-byte frame refused: two header scans)

#include "platform/CameraFrameReader.h"

#include <benchmark/benchmark.h>

namespace
{
/** 165 bytes: a grey frame's headers declaring 8192 x 8192 and a few empty blocks. */
std::vector<juce::uint8> frameDeclaring8192()
{
    std::vector<juce::uint8> frame { 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00 };
    frame.insert (frame.end(), 64, 0x01);
    frame.insert (frame.end(), { 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x20, 0x00, 0x20, 0x00, 0x01, 0x01, 0x11, 0x00 });
    frame.insert (frame.end(), { 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00 });
    for (int i = 0; i < 17; ++i)
        frame.insert (frame.end(), { 0x28, 0xA2, 0x8A, 0x00 });
    frame.insert (frame.end(), { 0x00, 0xFF, 0xD9 });
    return frame;
}

std::vector<juce::uint8> agreedFrame()
{
    juce::Image picture (juce::Image::RGB, 1280, 720, true);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 1280, 720, false));
    g.fillAll();
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (picture, out);
    const auto* bytes = static_cast<const juce::uint8*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}

/** Keeps the reader's log lines out of the figures. */
struct QuietLog final : juce::Logger
{
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

void readFrames (benchmark::State& state, const std::vector<juce::uint8>& frame, bool decodes)
{
    const QuietLog quiet;
    CameraFrameReader reader ("bench", CameraFrameReader::Format::mjpeg, 1280, 720, 2560);
    for (auto _ : state)
    {
        const auto picture = reader.read (frame.data(), frame.size());
        if (picture.isValid() != decodes)
            state.SkipWithError ("the frame was not read as expected");
        benchmark::DoNotOptimize (picture);
    }
    state.counters["bytes"] = (double) frame.size();
}

void BM_CameraFrameOfTheAgreedSize (benchmark::State& state) { readFrames (state, agreedFrame(), true); }
BENCHMARK (BM_CameraFrameOfTheAgreedSize)->Unit (benchmark::kMillisecond);

void BM_CameraFrameDeclaringAnotherSize (benchmark::State& state) { readFrames (state, frameDeclaring8192(), false); }
BENCHMARK (BM_CameraFrameDeclaringAnotherSize)->Unit (benchmark::kMicrosecond);
} // namespace
