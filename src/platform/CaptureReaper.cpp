/*
 * Closes captures on a background thread: retire asks a capture to stop, appends it to a locked
 * list and wakes the thread, which takes the newest entry and finishes it. takeNewest raises
 * inHand under the same lock that removes the entry, so waiting never sees it uncounted.
 */
#include "platform/CaptureReaper.h"

namespace
{
constexpr int kThreadStopTimeoutMs = 10000; // a capture's stop is bounded by its own frame thread
} // namespace

CaptureReaper::CaptureReaper()
    : juce::Thread ("Tonarium Camera Reaper")
{
}

CaptureReaper::~CaptureReaper()
{
    // The flag is set before the signal; otherwise the thread could wake, see no exit and wait
    // again.
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (kThreadStopTimeoutMs);

    // Whatever the thread left: finished here, in the same order.
    while (auto capture = takeNewest())
        finish (std::move (capture));
}

void CaptureReaper::finish (std::unique_ptr<CameraCapture> capture)
{
    capture->stop();
    capture.reset();
    // Counted down only once the capture is destroyed.
    const juce::ScopedLock lock (listLock);
    --inHand;
}

CaptureReaper& CaptureReaper::shared()
{
    static CaptureReaper reaper;
    return reaper;
}

void CaptureReaper::retire (std::unique_ptr<CameraCapture> capture)
{
    if (capture == nullptr)
        return;

    capture->requestStop();
    {
        const juce::ScopedLock lock (listLock);
        retired.push_back (std::move (capture));
    }
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::background);
    wakeUp.signal();
}

int CaptureReaper::waiting() const
{
    const juce::ScopedLock lock (listLock);
    return (int) retired.size() + inHand;
}

std::unique_ptr<CameraCapture> CaptureReaper::takeNewest()
{
    const juce::ScopedLock lock (listLock);
    if (retired.empty())
        return nullptr;
    auto newest = std::move (retired.back());
    retired.pop_back();
    ++inHand;
    return newest;
}

void CaptureReaper::run()
{
    while (! threadShouldExit())
    {
        auto capture = takeNewest();
        if (capture == nullptr)
        {
            // The event keeps a signal sent before this wait, so a capture queued just after the
            // empty check still wakes the thread.
            wakeUp.wait (-1);
            continue;
        }
        finish (std::move (capture));
    }
}
