#include "engine/audio/ServerRejoin.h"

#include "engine/audio/InputMeterTap.h"
#include "platform/JackServer.h"

/** Asks the probe every kRetryMs until it answers, then flags it and ends. */
class ServerRejoin::Watch final : public juce::Thread
{
public:
    explicit Watch (const Probe& p)
        : juce::Thread ("JACK server watch")
        , probe (p)
    {
    }

    ~Watch() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (10000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (kRetryMs);
            if (threadShouldExit())
                return;
            if (probe())
            {
                answered = true;
                return;
            }
        }
    }

    std::atomic<bool> answered { false };

private:
    const Probe& probe;
};

ServerRejoin::ServerRejoin (Probe p)
    : probe (p ? std::move (p) : Probe (JackServer::answers))
{
}

ServerRejoin::~ServerRejoin() = default;

void ServerRejoin::write (const juce::String& line) const
{
    if (log)
        log (line);
}

bool ServerRejoin::serverAway (juce::AudioDeviceManager* manager)
{
    if (manager == nullptr)
        return false;

    auto* device = manager->getCurrentAudioDevice();
    const bool onJack = manager->getCurrentAudioDeviceType() == InputMeterTap::kSharedDriver;

    // A JACK device whose server went says it is closed; one open but stopped with channels to
    // play is going too. One the user left without channels is open and stopped for good, and
    // runs.
    const auto runs = [&]
    {
        if (device == nullptr || ! device->isOpen())
            return false;
        if (! onJack || device->isPlaying())
            return true;
        const auto setup = manager->getAudioDeviceSetup();
        return setup.inputChannels.isZero() && setup.outputChannels.isZero();
    };

    if (! lost)
    {
        if (runs())
        {
            ranOnJack = onJack;
            if (onJack)
                manager->getAudioDeviceSetup (lastRunningSetup); // shares the strings: no copy of their text
            return false;
        }

        // A device closed by the user or the application (another driver chosen) is not lost.
        if (! ranOnJack || ! onJack)
            return false;

        lost = true;
        write ("Audio: the JACK server went away; \"" + lastRunningSetup.outputDeviceName
               + "\" is retried every " + juce::String (kRetryMs / 1000) + " s");
        watch = std::make_unique<Watch> (probe);
        watch->startThread();
        return true;
    }

    // The user opened a device meanwhile (another driver, the settings dialog): nothing is lost.
    if (! onJack || runs())
    {
        lost = false;
        ranOnJack = false;
        watch.reset();
        return false;
    }
    return true;
}

bool ServerRejoin::check (juce::AudioDeviceManager* manager)
{
    if (! serverAway (manager))
        return false;

    if (watch == nullptr || ! watch->answered.load())
        return true;

    if (rejoin (*manager))
    {
        lost = false;
        watch.reset();
        return false;
    }

    watch = std::make_unique<Watch> (probe); // answered but would not open: keep trying
    watch->startThread();
    return true;
}

bool ServerRejoin::rejoin (juce::AudioDeviceManager& manager)
{
    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    // The lost device keeps a dead client: a new device makes a new one.
    manager.closeAudioDevice();
    auto setup = lastRunningSetup;
    const auto error = manager.setAudioDeviceSetup (setup, true);
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen())
    {
        write ("Audio: a JACK server answers, but \"" + lastRunningSetup.outputDeviceName + "\" did not open"
               + (error.isNotEmpty() ? ": " + error : juce::String()) + "; retrying");
        return false;
    }

    write ("Audio: the JACK server is back; \"" + lastRunningSetup.outputDeviceName + "\" rejoined"
           + (lastRunningSetup.inputDeviceName.isNotEmpty() ? " with input \"" + lastRunningSetup.inputDeviceName + "\"" : juce::String()));
    return true;
}
