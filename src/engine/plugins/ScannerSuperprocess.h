#pragma once

#include "scanmessages/ScanConnection.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <condition_variable>
#include <memory>
#include <mutex>

/** One running scanner helper process and its connection: the application's end of JUCE's
    coordinator-worker link. The helper is launched by the constructor and ended (kill message,
    disconnect) by the destructor; WorkerReaper waits for retired ones to exit.

    Replies and a lost connection arrive on JUCE's connection thread (a failed ping on the message
    thread); one waiter takes them with waitForResponse.
*/
class ScannerSuperprocess final : public juce::ChildProcessCoordinator
{
public:
    static constexpr const char* kCommandLineId = ScanConnection::kCommandLineId;
    static constexpr int kDefaultConnectionTimeoutMs = ScanConnection::kPingTimeoutMs;
    static constexpr int kWaitSliceMs = 50;

    enum class ResponseState
    {
        timedOut = 0,
        gotReply = 1,
        connectionLost = 2
    };

    struct Response
    {
        ResponseState state = ResponseState::timedOut;
        std::unique_ptr<juce::XmlElement> xml; // the reply taken; empty when none or not XML
    };

    explicit ScannerSuperprocess (const juce::File& helperExecutable,
                                  int connectionTimeoutMs = kDefaultConnectionTimeoutMs);
    ~ScannerSuperprocess() override;

    /** False when there is no connection or the write fails. */
    bool send (const juce::MemoryBlock& message);

    bool isConnected() const noexcept { return connected; }

    /** Waits at most one slice (50 ms) for a reply or a lost connection and takes it. A lost
        connection wins over a reply that came with it. */
    Response waitForResponse();

    /** The helper's process id, or 0 when none was started. */
    int getProcessId() const noexcept { return processId; }

    void handleMessageFromWorker (const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

private:
    std::mutex replyLock;
    std::condition_variable replyArrived;
    std::unique_ptr<juce::XmlElement> reply;
    bool connectionLost = false;
    bool gotReply = false;
    bool connected = false;
    int processId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerSuperprocess)
};
