// TonariumPluginScanner: the window-less helper that scans plug-in files for the application, one
// request at a time, so that a plug-in that crashes or hangs takes down only this process.
//
// The application starts one helper per scan lane with "--tonariumpluginscan:<pipe>" and sends
// ScanRequests over JUCE's worker connection; each answer is a `LIST` of plug-in descriptions. A
// watchdog ends the process with status 1 when a scan overruns its budget.

#include "scanmessages/ScanConnection.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"
#include "scanner/ScanDeadline.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
using ScanConnection::kCommandLineId;
using ScanConnection::kPingTimeoutMs;
constexpr int kDefaultBudgetMs = 60000;
constexpr int kWatchdogPeriodMs = 250;
constexpr int kWatchdogStopMs = 1000;
} // namespace

/** Ends the process when the scan in progress runs past its deadline: plug-in code that hangs
    cannot be interrupted, only abandoned. */
class ScanWatchdog final : public juce::Thread
{
public:
    ScanWatchdog()
        : juce::Thread ("Tonarium scan watchdog")
    {
    }
    ~ScanWatchdog() override { stopThread (kWatchdogStopMs); }

    ScanDeadline scan;

private:
    void run() override
    {
        setCurrentThreadName (getThreadName().substring (0, 15)); // all that Linux keeps

        while (! threadShouldExit())
        {
            if (scan.overran ([]
                              { return juce::Time::getMillisecondCounterHiRes(); }))
                _exit (1); // no destructors, no reply: the coordinator sees the connection break

            wait (kWatchdogPeriodMs);
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanWatchdog)
};

/** The worker end of the connection: takes requests on the connection thread and scans them on
    the message thread (where plug-in formats expect to run), answering in arrival order. */
class PluginScannerSubprocess final : public juce::ChildProcessWorker,
                                      private juce::AsyncUpdater
{
public:
    PluginScannerSubprocess()
    {
        watchdog.startThread (juce::Thread::Priority::low);
        formatManager.addFormat (new juce::VST3PluginFormat());
        // Audio Units do not exist on this platform: an "AudioUnit" request finds no format and
        // gets an empty LIST.
    }

    ~PluginScannerSubprocess() override
    {
        cancelPendingUpdate();
    }

    void handleMessageFromCoordinator (const juce::MemoryBlock& message) override
    {
        if (message.isEmpty())
            return;

        const std::lock_guard<std::mutex> sl (lock);
        auto results = doScan (message);

        if (! results.isEmpty())
        {
            sendResults (results);
            return;
        }

        pendingRequests.push_back (message);
        triggerAsyncUpdate();
    }

    void handleConnectionLost() override
    {
        juce::JUCEApplicationBase::quit();
    }

private:
    void handleAsyncUpdate() override
    {
        for (;;)
        {
            const std::lock_guard<std::mutex> sl (lock);

            if (pendingRequests.empty())
                return;

            const auto results = doScan (pendingRequests.front());
            sendResults (results);
            pendingRequests.pop_front();
        }
    }

    /** Called with lock held. */
    juce::OwnedArray<juce::PluginDescription> doScan (const juce::MemoryBlock& message)
    {
        const auto request = ScanRequest::fromMessage (message);
        juce::OwnedArray<juce::PluginDescription> results;

        juce::PluginDescription wanted;
        wanted.fileOrIdentifier = request.fileOrIdentifier;
        wanted.uniqueId = wanted.deprecatedUid = 0;

        juce::AudioPluginFormat* format = nullptr;

        for (auto* candidate : formatManager.getFormats())
            if (candidate->getName() == request.formatName)
            {
                format = candidate;
                break;
            }

        if (format == nullptr)
            return results;

        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        if (! onMessageThread && ! format->requiresUnblockedMessageThreadDuringCreation (wanted))
            return results;

        const int budgetMs = request.budgetMs > 0 ? request.budgetMs : kDefaultBudgetMs;
        watchdog.scan.deadlineMs = juce::Time::getMillisecondCounterHiRes() + budgetMs;

        try
        {
            format->findAllTypesForFile (results, request.fileOrIdentifier);
        }
        catch (...)
        {
            results.clear();
        }

        watchdog.scan.deadlineMs = 0.0;
        return results;
    }

    void sendResults (const juce::OwnedArray<juce::PluginDescription>& results)
    {
        const auto text = ScanReply::makeText (results);
        sendMessageToCoordinator (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    std::mutex lock;
    std::deque<juce::MemoryBlock> pendingRequests;
    juce::AudioPluginFormatManager formatManager;
    ScanWatchdog watchdog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScannerSubprocess)
};

class PluginScannerApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "TonariumPluginScanner"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // A plug-in's JUCE opens libX11 and closes it when the plug-in is unloaded; pinned here,
        // it stays mapped, so the sanitizers can still read its frames at exit (ThreadSanitizer
        // ends a process that unloads a library it was told to ignore). Without libX11 this
        // does nothing. The handle stays open on purpose.
        [[maybe_unused]] auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

        subprocess = std::make_unique<PluginScannerSubprocess>();

        if (! subprocess->initialiseFromCommandLine (commandLine, kCommandLineId, kPingTimeoutMs))
            quit();
    }

    void shutdown() override
    {
        subprocess.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<PluginScannerSubprocess> subprocess;
};

START_JUCE_APPLICATION (PluginScannerApplication)
