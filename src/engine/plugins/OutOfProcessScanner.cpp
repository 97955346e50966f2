/*
 * Has a helper process scan one file per request, starting it on first use and keeping it for the
 * files that follow. When sending fails or the connection is lost the helper is dropped, so the
 * next file starts with a new one.
 */
#include "engine/plugins/OutOfProcessScanner.h"

#include "engine/plugins/WorkerReaper.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"

OutOfProcessScanner::OutOfProcessScanner (const juce::File& helper, bool helperExists)
    : helperExecutable (helper)
    , useHelper (helperExists)
{
}

OutOfProcessScanner::~OutOfProcessScanner()
{
    dropWorker();
}

void OutOfProcessScanner::dropWorker()
{
    // The reaper ends the helper and waits for its exit, so none is left as a zombie.
    WorkerReaper::retire (std::move (worker));
}

void OutOfProcessScanner::scanFinished()
{
    dropWorker();
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result, const juce::String& fileOrIdentifier)
{
    if (! useHelper)
    {
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    if (worker == nullptr)
        worker = std::make_unique<ScannerSuperprocess> (helperExecutable, connectionTimeoutMs);

    const ScanRequest request { format.getName(), fileOrIdentifier, 0 };

    if (! worker->send (request.toMessage (ScanRequest::Budget::omit)))
    {
        dropWorker();
        return false;
    }

    for (;;)
    {
        // True although nothing was read: on false the known-plug-in list would blacklist the
        // file.
        if (shouldExit())
            return true;

        auto response = worker->waitForResponse();

        // No answer yet is no failure: the wait goes on without a limit, and each round looks at
        // shouldExit again.
        if (response.state == ScannerSuperprocess::ResponseState::timedOut)
            continue;

        if (response.xml != nullptr)
            ScanReply::readTypes (*response.xml, result);

        if (response.state == ScannerSuperprocess::ResponseState::gotReply)
            return true;

        // Neither a reply nor a timeout: the helper is gone, so this file counts as failed.
        dropWorker();
        return false;
    }
}
