#include "engine/plugins/ScannerSuperprocess.h"

#include "base/OutsideText.h"
#include "base/SafeXml.h"
#include "engine/plugins/ChildProcessIds.h"

#include <chrono>

ScannerSuperprocess::ScannerSuperprocess (const juce::File& helperExecutable, int connectionTimeoutMs)
{
    if (! ChildProcessIds::canExecute (helperExecutable))
        return; // no connection: every send fails, as for a helper that never answers

    // The helper's output is not read: nothing it prints can block it on a full pipe.
    connected = launchWorkerProcess (helperExecutable, kCommandLineId, connectionTimeoutMs, 0);
    processId = ChildProcessIds::claimNewChild (helperExecutable);
}

ScannerSuperprocess::~ScannerSuperprocess()
{
    {
        const std::lock_guard<std::mutex> sl (replyLock);
        reply.reset();
    }

    // Sends the kill message and disconnects while this object is still whole, so no late
    // callback reaches a half-destroyed one.
    killWorkerProcess();
}

bool ScannerSuperprocess::send (const juce::MemoryBlock& message)
{
    return connected && sendMessageToWorker (message);
}

void ScannerSuperprocess::handleMessageFromWorker (const juce::MemoryBlock& message)
{
    const std::lock_guard<std::mutex> sl (replyLock);
    reply = SafeXml::parse (OutsideText::fromUtf8 (message));
    gotReply = true;
    replyArrived.notify_one();
}

void ScannerSuperprocess::handleConnectionLost()
{
    const std::lock_guard<std::mutex> sl (replyLock);
    connectionLost = true;
    replyArrived.notify_one();
}

ScannerSuperprocess::Response ScannerSuperprocess::waitForResponse()
{
    std::unique_lock<std::mutex> sl (replyLock);
    replyArrived.wait_for (sl, std::chrono::milliseconds (kWaitSliceMs), [this]
                           { return gotReply || connectionLost; });

    Response response;

    if (! gotReply && ! connectionLost)
        return response;

    response.state = connectionLost ? ResponseState::connectionLost : ResponseState::gotReply;
    gotReply = false;
    connectionLost = false;
    response.xml = std::move (reply);
    return response;
}
