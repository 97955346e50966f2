#pragma once

#include "platform/CameraCapture.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** Lists the cameras, starts captures and stops the captures taken away, on its own thread,
    "Tonarium Camera Opener", so that a slow camera never stalls a frame: opening a V4L2 node, and
    listing them, may take a driver hundreds of milliseconds, or much longer while a camera is
    being unplugged, and closing one waits for its frame thread.

    Each request hands a capture over and returns its `Opening`, which the requester polls from
    the message thread. Requests are served one at a time in the order made (two opens of one
    camera would fight over it). A request given up before its turn is not opened; one given up
    while it opens is stopped and destroyed on this thread when its start returns, so the
    requester may be deleted at any time. Retired captures are stopped and destroyed here too,
    before the next open (so that a camera reopened is closed first), the most recently retired
    first; the lock is never held while a capture starts, stops or dies. The owner of the cameras
    owns the opener, and the names lister it is given must work until the opener is destroyed;
    destroying the opener waits a bounded time for the capture in hand, then destroys the
    captures it still holds and finishes those retired.
*/
class CameraOpener final : private juce::Thread
{
public:
    /** What became of a request: started, or failed with the one sentence its capture reported. */
    struct Result
    {
        std::unique_ptr<CameraCapture> capture; // started, or stopped after its failure
        juce::String error;                     // empty when it started
    };

    /** One request, shared by the requester and the opener's thread. */
    class Opening
    {
    public:
        /** The result once the open finished, else nothing; given once. Never waits: a lock the
            opener holds for a moment is tried again at the next call. [[ message_thread ]] */
        std::optional<Result> take();

        /** Gives the request up. Returns the capture when it is in hand (not yet opened, or opened
            and not taken) for the caller to retire; while it opens, null, and the opener disposes
            of it. [[ message_thread ]] */
        std::unique_ptr<CameraCapture> abandon();

    private:
        friend class CameraOpener;
        enum class State
        {
            queued,
            opening,
            finished,
            abandoned
        };

        std::mutex lock; // held only to move the capture and the state, never while it opens
        State state = State::queued;
        std::unique_ptr<CameraCapture> capture;
        juce::String cameraName;
        juce::String error;
    };

    /** `names` lists the cameras' display names (CameraDevices::deviceNames); it is called on the
        opener's thread, before each open of a camera chosen by name. */
    explicit CameraOpener (std::function<juce::StringArray()> names);
    ~CameraOpener() override;

    /** Queues the start of `capture` on the camera of that display name; an empty name, or one no
        longer listed, opens the default camera. [[ message_thread ]] */
    std::shared_ptr<Opening> open (std::unique_ptr<CameraCapture> capture, const juce::String& cameraName);

    /** Requests queued or opening. [[ any_thread ]] */
    int waiting() const;

    /** Requests the capture's stop now and queues it to be stopped and destroyed on this thread.
        A null capture is ignored. [[ message_thread ]] */
    void retire (std::unique_ptr<CameraCapture> capture);

    /** Captures retired and not yet destroyed. [[ any_thread ]] */
    int retiring() const;

private:
    void run() override;
    void wake();
    std::shared_ptr<Opening> takeNext();
    std::unique_ptr<CameraCapture> takeNewestRetired();
    void serve (Opening& opening);
    void finish (std::unique_ptr<CameraCapture> capture);

    std::function<juce::StringArray()> listNames;
    mutable std::mutex queueLock;
    std::deque<std::shared_ptr<Opening>> queue;
    int inHand = 0; // taken off the queue and being served, under queueLock
    std::vector<std::unique_ptr<CameraCapture>> retired;
    int retiredInHand = 0; // taken off the list and being stopped, under queueLock
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_NON_COPYABLE (CameraOpener)
};
