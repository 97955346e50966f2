#include "window/takes/LiveOutputKeeper.h"

#include "base/TonariumLog.h"

bool LiveOutputKeeper::upkeep (std::unique_ptr<LiveOutput>& output, const Want& want)
{
    if (want.enabled && output == nullptr && ! platformChecked)
    {
        // Asked once per run: a platform without live output never gets a start attempt.
        platformChecked = true;
        output = create();
        platformHasOutput = output != nullptr;
    }

    if (output != nullptr && runningAlphaMode >= 0 && ! output->isRunning())
    {
        const auto why = output->failure();
        output->stop();
        runningAlphaMode = -1;
        if (why.isNotEmpty())
        {
            // Restarting against a service that just went away would only fail again.
            error = why;
            switchOff = true;
            return true;
        }
    }

    const bool wanted = want.enabled && (platformHasOutput || output != nullptr) && attempts < kMaxAttempts
                        && (retryAt == 0 || (juce::int32) (now() - retryAt) >= 0);
    const bool running = output != nullptr && output->isRunning();
    const int alpha = juce::jlimit (0, 2, want.alphaMode);

    if (wanted && running)
    {
        if (runningAlphaMode == alpha)
        {
            output->updateGeometry (juce::jmax (0, want.cropTop));
            return true;
        }

        output->stop();
        runningAlphaMode = -1;
        TonariumLog::write (LiveOutput::protocolName() + ": restarting for an alpha-mode change.");
        return true;
    }

    if (running)
    {
        output->stop();
        runningAlphaMode = -1;
        return true;
    }

    if (wanted)
        return start (output, want);

    return false;
}

bool LiveOutputKeeper::start (std::unique_ptr<LiveOutput>& output, const Want& want)
{
    const int alpha = juce::jlimit (0, 2, want.alphaMode);
    juce::String startError;
    bool ok = false;

    if (want.nativeView != nullptr)
    {
        if (output == nullptr)
            output = create();
        if (output != nullptr)
            ok = output->isRunning() || output->start (want.nativeView, juce::jmax (0, want.cropTop), "Tonarium", (LiveOutput::AlphaMode) alpha, startError);
    }

    if (ok)
    {
        error = {};
        attempts = 0;
        retryAt = 0;
        runningAlphaMode = alpha;
        return true;
    }

    ++attempts;
    retryAt = now() + (juce::uint32) attempts * kRetryStepMs;
    error = startError.isNotEmpty() ? startError : "Could not start " + LiveOutput::protocolName() + ".";
    TonariumLog::write (LiveOutput::protocolName() + ": " + error);
    return true;
}

bool LiveOutputKeeper::available (std::unique_ptr<LiveOutput>& output)
{
    if (output == nullptr)
    {
        output = create();
        platformChecked = true;
        platformHasOutput = output != nullptr;
    }
    return output != nullptr;
}

void LiveOutputKeeper::optionSwitched()
{
    attempts = 0;
    retryAt = 0;
    error = {};
}
