/*
 * Checks how a desktop capture behaves when no sound server can be reached. Each test points
 * PULSE_SERVER at a socket path that does not exist, so start() returns false yet leaves its
 * callback in place, and deliver() can then be fed hand-made fragments directly. The callback runs
 * inside deliver(), so results are read as soon as it returns. The variable is unset again after
 * each start().
 */
#include "platform/PulseDesktopCapture.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Keeps copies of the samples, so they can be compared after the callback has returned.
struct Received
{
    int calls = 0;
    // Minus one is a count no fragment gives, so an untouched record differs from a delivery of
    // zero frames.
    int frames = -1;
    int channels = 0;
    std::vector<float> left, right;
};

} // namespace

TEST (PulseDesktopCapture, AFragmentIsSplitIntoTwoChannelsAndOneTooLongIsDropped)
{
    struct Case
    {
        int frames;
        bool delivered;
    };
    const Case cases[] {
        { 1, true },
        { 441, true },
        { PulseDesktopCapture::kScratchFrames, true },
        { PulseDesktopCapture::kScratchFrames + 1, false },
        { 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        // One spare frame keeps the three extra bytes passed below inside the buffer. Frame 5
        // holds 5 on the left and -5 on the right, so a swapped channel or shifted frame shows.
        std::vector<float> interleaved ((size_t) c.frames * 2 + 2);
        for (size_t i = 0; i < interleaved.size(); ++i)
            interleaved[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (float) (i / 2);

        // Without a server the capture only splits: its callbacks are set through a failed start.
        PulseDesktopCapture capture;
        Received got;
        ::setenv ("PULSE_SERVER", "unix:/nonexistent/tonarium-no-server", 1);
        EXPECT_FALSE (capture.start ([&got] (const float* const* channels, int numChannels, int numFrames, double)
                                     {
                                         ++got.calls;
                                         got.channels = numChannels;
                                         got.frames = numFrames;
                                         got.left.assign (channels[0], channels[0] + numFrames);
                                         got.right.assign (channels[1], channels[1] + numFrames); },
                                     {},
                                     [] (const juce::String&) {}));
        ::unsetenv ("PULSE_SERVER");

        capture.deliver (interleaved.data(), (size_t) c.frames * 2 * sizeof (float) + (c.frames > 0 ? 3 : 0)); // a torn frame's bytes are left out
        EXPECT_EQ (got.calls, c.delivered ? 1 : 0);
        if (! c.delivered)
            continue;
        EXPECT_EQ (got.channels, 2);
        // Stops here on a mismatch, since the loop below indexes the copies by the expected count.
        ASSERT_EQ (got.frames, c.frames);
        // Samples about seven places: 441 frames give a step of 63. For one frame 1 / 7 is 0, and
        // the floor of 1 keeps the loop moving.
        for (int i = 0; i < c.frames; i += juce::jmax (1, c.frames / 7))
        {
            EXPECT_EQ (got.left[(size_t) i], (float) i);
            EXPECT_EQ (got.right[(size_t) i], -(float) i);
        }
    }
}

TEST (PulseDesktopCapture, TheFragmentPathAllocatesNothing)
{
    PulseDesktopCapture capture;
    float sum = 0.0f;
    ::setenv ("PULSE_SERVER", "unix:/nonexistent/tonarium-no-server", 1);
    EXPECT_FALSE (capture.start ([&sum] (const float* const* channels, int, int numFrames, double)
                                 { sum += channels[0][numFrames - 1] + channels[1][0]; },
                                 {},
                                 [] (const juce::String&) {}));
    ::unsetenv ("PULSE_SERVER");

    std::vector<float> fragment ((size_t) PulseDesktopCapture::kScratchFrames * 2, 0.25f);
    for (const int frames : { 64, 480, 1024, PulseDesktopCapture::kScratchFrames, PulseDesktopCapture::kScratchFrames + 1 })
    {
        SCOPED_TRACE (frames);
        // Counting starts after the trace is set up, so its own allocations stay out.
        const ScopedAllocationCount allocations;
        capture.deliver (fragment.data(), (size_t) frames * 2 * sizeof (float));
        EXPECT_EQ (allocations.count(), 0u);
    }
    // Proves the callback ran, without which a count of zero would mean little: each delivered
    // fragment adds 0.25 twice.
    EXPECT_GT (sum, 0.0f);
}

TEST (PulseDesktopCapture, WithoutAServerStartFailsInOneSentenceAndStartsNothing)
{
    ::setenv ("PULSE_SERVER", "unix:/nonexistent/tonarium-no-server", 1);
    PulseDesktopCapture capture;
    juce::StringArray errors;
    int formats = 0;
    EXPECT_FALSE (capture.start ([] (const float* const*, int, int, double) {}, [&formats] (double, int)
                                 { ++formats; },
                                 [&errors] (const juce::String& message)
                                 { errors.add (message); }));
    ::unsetenv ("PULSE_SERVER");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("No PulseAudio or PipeWire sound server runs (")) << errors[0];
    EXPECT_EQ (formats, 0);
    EXPECT_FALSE (capture.isRunning());
    // Stopping after a failed start, and stopping twice, must both return normally.
    capture.stop();
    capture.stop();
}
