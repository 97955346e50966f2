/*
 * Drives the live video output as a state machine that upkeep() steps. A step first collects a
 * finished probe, then handles a session that ended by itself, the option being off, a running
 * session and last a start. The probe thread writes its result and raises probeDone last; the
 * message thread sees that flag and joins before it reads the result. A start needs an answering
 * service, an output object and a passed retry time, so a failure leads back through askService().
 */
#include "window/takes/LiveOutputKeeper.h"

#include "base/TonariumLog.h"

#include <system_error>

juce::String LiveOutputKeeper::noServiceText()
{
    return "No " + LiveOutput::protocolName() + " daemon answers; publishing starts when one does.";
}

juce::String LiveOutputKeeper::serviceStoppedText()
{
    return "The " + LiveOutput::protocolName() + " service stopped; waiting for it to return.";
}

LiveOutputKeeper::~LiveOutputKeeper()
{
    finishProbe();
}

void LiveOutputKeeper::finishProbe()
{
    if (probe.joinable())
        probe.join();
}

void LiveOutputKeeper::askService (bool keepOutput)
{
    // The join comes first: an earlier thread may still write the fields reset below, and
    // assigning to a thread that is still joinable would end the program.
    finishProbe();
    probeDone = false;
    keepProbed = keepOutput;
    // An output belongs to the message thread from its start to its end: even one only asked
    // with goes back there to be let go (it never started, so that costs nothing).
    auto ask = [this]
    {
        probed = create();
        probeAnswered = probed != nullptr;
        probeDone = true;
    };
    try
    {
        probe = std::thread (ask);
    }
    catch (const std::system_error&)
    {
        ask(); // no thread to be had: here, as slow as it may be
    }
}

bool LiveOutputKeeper::takeAnswer (std::unique_ptr<LiveOutput>& output)
{
    if (! probeDone.load())
        return false;
    finishProbe();
    probeDone = false;

    service = probeAnswered ? Service::answers : Service::silent;
    nextProbeAt = now() + kProbeIntervalMs;
    // An output the caller already holds stays; the probed one is then let go here, on the message
    // thread.
    if (keepProbed && probed != nullptr && output == nullptr)
        output = std::move (probed);
    probed.reset();

    if (failurePending)
    {
        failurePending = false;
        if (service == Service::answers)
            countFailure (pendingWhy);
        else
            lostService = true;
    }
    if (service == Service::silent)
        error = lostService ? serviceStoppedText() : noServiceText();
    return true;
}

void LiveOutputKeeper::countFailure (const juce::String& why)
{
    ++attempts;
    // The wait grows with the count: 2000 ms after the first failure, 4000 ms after the second.
    // The third reaches kMaxAttempts, and upkeep() makes no more starts.
    retryAt = now() + (juce::uint32) attempts * kRetryStepMs;
    error = why.isNotEmpty() ? why : "Could not start " + LiveOutput::protocolName() + ".";
    TonariumLog::write (LiveOutput::protocolName() + ": " + error);
}

bool LiveOutputKeeper::upkeep (std::unique_ptr<LiveOutput>& output, const Want& want)
{
    bool changed = takeAnswer (output);

    // The keeper's own stops set runningAlphaMode to -1, so 0 or more with nothing running means
    // the session ended by itself.
    if (output != nullptr && runningAlphaMode >= 0 && ! output->isRunning())
    {
        // Ended on its own. Whether that counts depends on whether the service is still there.
        pendingWhy = output->failure();
        output->stop();
        runningAlphaMode = -1;
        failurePending = true;
        service = Service::unknown;
        askService (false);
        return true;
    }

    const bool running = output != nullptr && output->isRunning();
    const int alpha = juce::jlimit (0, 2, want.alphaMode);

    if (! want.enabled)
    {
        if (! running)
            return changed;
        output->stop();
        runningAlphaMode = -1;
        return true;
    }

    if (running)
    {
        // Unsigned subtraction gives the right age even after the millisecond counter wraps.
        if (attempts > 0 && (juce::uint32) (now() - runningSince) >= kSteadyRunMs)
            attempts = 0;
        if (runningAlphaMode == alpha)
        {
            output->updateGeometry (want.nativeView, juce::jmax (0, want.cropTop));
            return true;
        }
        output->stop();
        // The next upkeep() finds nothing running and starts with the new mode.
        runningAlphaMode = -1;
        TonariumLog::write (LiveOutput::protocolName() + ": restarting for an alpha-mode change.");
        return true;
    }

    // A joinable probe is a question still in flight; asking again would block this frame in
    // finishProbe().
    if (attempts >= kMaxAttempts || ! reached (retryAt) || failurePending || probe.joinable())
        return changed;

    if (service != Service::answers || output == nullptr)
    {
        if (reached (nextProbeAt))
            askService (output == nullptr);
        return changed;
    }
    return start (output, want);
}

bool LiveOutputKeeper::start (std::unique_ptr<LiveOutput>& output, const Want& want)
{
    const int alpha = juce::jlimit (0, 2, want.alphaMode);
    juce::String startError;
    // A missing view counts as a failed start and shows the general text, since startError stays
    // empty.
    const bool ok = want.nativeView != nullptr
                    && output->start (want.nativeView, juce::jmax (0, want.cropTop), "Tonarium", (LiveOutput::AlphaMode) alpha, startError);
    if (ok)
    {
        error = {};
        retryAt = 0;
        runningAlphaMode = alpha;
        runningSince = now();
        lostService = false;
        return true;
    }

    countFailure (startError);
    service = Service::unknown; // the next try asks first whether the service is still there
    nextProbeAt = 0;
    return true;
}

void LiveOutputKeeper::optionSwitched()
{
    attempts = 0;
    retryAt = 0;
    error = {};
    nextProbeAt = 0;
}
