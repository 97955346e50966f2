#pragma once

#include "platform/CameraCapture.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Stops and destroys retired camera captures on its own thread, "Tonarium Camera Reaper", so
    that the message thread never waits for a camera to close. The most recently retired capture
    goes first. The thread starts on the first retirement; the list's lock is never held while a
    capture stops or dies. Destroying the reaper finishes every capture still waiting.
*/
class CaptureReaper final : private juce::Thread
{
public:
    CaptureReaper();
    ~CaptureReaper() override;

    /** Requests the capture's stop and queues it. [[ message_thread ]] */
    void retire (std::unique_ptr<CameraCapture> capture);

    /** Captures retired and not yet destroyed. [[ any_thread ]] */
    int waiting() const;

    /** The one reaper of the process, made on first use; it lives until the process ends. */
    static CaptureReaper& shared();

private:
    void run() override;
    std::unique_ptr<CameraCapture> takeNewest();
    void finish (std::unique_ptr<CameraCapture> capture);

    mutable juce::CriticalSection listLock;
    std::vector<std::unique_ptr<CameraCapture>> retired;
    juce::WaitableEvent wakeUp;
    int inHand = 0; // taken off the list and being stopped, under listLock

    JUCE_DECLARE_NON_COPYABLE (CaptureReaper)
};
