#include "platform/CameraOpener.h"

namespace
{
constexpr int kOpenerStopTimeoutMs = 10000; // a V4L2 open or close that takes longer is a hung driver

void dispose (std::unique_ptr<CameraCapture> capture)
{
    capture->stop();
    capture.reset();
}
} // namespace

std::optional<CameraOpener::Result> CameraOpener::Opening::take()
{
    const std::unique_lock held (lock, std::try_to_lock);
    if (! held.owns_lock() || state != State::finished)
        return std::nullopt;
    state = State::abandoned; // given: nothing is left to give up
    return Result { std::move (capture), std::move (error) };
}

std::unique_ptr<CameraCapture> CameraOpener::Opening::abandon()
{
    const std::scoped_lock held (lock);
    state = State::abandoned;
    return std::move (capture); // null while it opens: the opener keeps it until the start returns
}

CameraOpener::CameraOpener (std::function<juce::StringArray()> names)
    : juce::Thread ("Tonarium Camera Opener")
    , listNames (std::move (names))
{
}

CameraOpener::~CameraOpener()
{
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (kOpenerStopTimeoutMs);

    // Requests never served: their captures were never started and go with them.
    {
        const std::scoped_lock held (queueLock);
        for (auto& opening : queue)
            opening->abandon().reset();
        queue.clear();
    }
    // Whatever the thread did not reach of the retired: finished here, in the same order.
    while (auto capture = takeNewestRetired())
        finish (std::move (capture));
}

std::shared_ptr<CameraOpener::Opening> CameraOpener::open (std::unique_ptr<CameraCapture> capture, const juce::String& cameraName)
{
    auto opening = std::make_shared<Opening>();
    opening->capture = std::move (capture);
    opening->cameraName = cameraName;
    {
        const std::scoped_lock held (queueLock);
        queue.push_back (opening);
    }
    wake();
    return opening;
}

void CameraOpener::retire (std::unique_ptr<CameraCapture> capture)
{
    if (capture == nullptr)
        return;

    capture->requestStop();
    {
        const std::scoped_lock held (queueLock);
        retired.push_back (std::move (capture));
    }
    wake();
}

void CameraOpener::wake()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::background);
    wakeUp.signal();
}

int CameraOpener::waiting() const
{
    const std::scoped_lock held (queueLock);
    return (int) queue.size() + inHand;
}

int CameraOpener::retiring() const
{
    const std::scoped_lock held (queueLock);
    return (int) retired.size() + retiredInHand;
}

std::shared_ptr<CameraOpener::Opening> CameraOpener::takeNext()
{
    const std::scoped_lock held (queueLock);
    if (queue.empty())
        return nullptr;
    auto next = std::move (queue.front());
    queue.pop_front();
    ++inHand;
    return next;
}

std::unique_ptr<CameraCapture> CameraOpener::takeNewestRetired()
{
    const std::scoped_lock held (queueLock);
    if (retired.empty())
        return nullptr;
    auto newest = std::move (retired.back());
    retired.pop_back();
    ++retiredInHand;
    return newest;
}

void CameraOpener::finish (std::unique_ptr<CameraCapture> capture)
{
    dispose (std::move (capture));
    const std::scoped_lock held (queueLock);
    --retiredInHand;
}

void CameraOpener::run()
{
    while (! threadShouldExit())
    {
        // The retired first: a camera let go is closed before anyone opens it again.
        if (auto capture = takeNewestRetired())
        {
            finish (std::move (capture));
            continue;
        }
        auto opening = takeNext();
        if (opening == nullptr)
        {
            wakeUp.wait (-1);
            continue;
        }
        serve (*opening);
        opening.reset();
        const std::scoped_lock held (queueLock);
        --inHand;
    }
}

void CameraOpener::serve (Opening& opening)
{
    std::unique_ptr<CameraCapture> capture;
    juce::String name;
    {
        const std::scoped_lock held (opening.lock);
        if (opening.state != Opening::State::queued || opening.capture == nullptr)
            return; // given up before its turn: the requester took the capture back
        opening.state = Opening::State::opening;
        capture = std::move (opening.capture);
        name = opening.cameraName;
    }

    const int index = name.isNotEmpty() && listNames != nullptr ? listNames().indexOf (name) : -1;
    juce::String error;
    const bool started = capture->start (index, [&error] (const juce::String& message)
                                         { error = message; });
    if (! started && error.isEmpty())
        error = "The camera could not be started.";

    {
        const std::scoped_lock held (opening.lock);
        if (opening.state == Opening::State::opening)
        {
            opening.capture = std::move (capture);
            opening.error = error;
            opening.state = Opening::State::finished;
            return;
        }
    }
    // Given up while it opened: nobody will take it, and stopping it here waits on no frame.
    dispose (std::move (capture));
}
