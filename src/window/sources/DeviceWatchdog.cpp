#include "window/sources/DeviceWatchdog.h"

#include "base/TonariumLog.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>

namespace
{
constexpr int kBlocksCounted = 1 << 20;

/** The device's longer latency, of its input and output, in samples; 0 without a device. */
int latencySamples (juce::AudioIODevice& device)
{
    return std::max ({ 0, device.getOutputLatencyInSamples(), device.getInputLatencyInSamples() });
}

juce::AudioIODevice* currentDevice (juce::AudioDeviceManager* manager)
{
    return manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;
}
} // namespace

double DeviceWatchdog::firstCallbackUnits (juce::AudioDeviceManager* manager)
{
    auto* device = currentDevice (manager);
    if (device == nullptr || device->getCurrentSampleRate() <= 0.0)
        return kFirstCallbackFloorUnits;
    const auto seconds = (latencySamples (*device) + std::max (0, device->getCurrentBufferSizeSamples())) / device->getCurrentSampleRate();
    return std::max (kFirstCallbackFloorUnits, seconds * 60.0);
}

int DeviceWatchdog::fillingBlocks (juce::AudioDeviceManager* manager)
{
    auto* device = currentDevice (manager);
    const auto block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    return block > 0 ? (latencySamples (*device) + block - 1) / block : 0;
}

double DeviceWatchdog::standstillUnits (juce::AudioDeviceManager* manager)
{
    auto* device = currentDevice (manager);
    if (device == nullptr || device->getCurrentSampleRate() <= 0.0)
        return kStandstillFloorUnits;
    const auto blockSeconds = std::max (0, device->getCurrentBufferSizeSamples()) / device->getCurrentSampleRate();
    return std::max (kStandstillFloorUnits, 2.0 * blockSeconds * 60.0);
}

int DeviceWatchdog::xrunCount (juce::AudioDeviceManager* manager)
{
    auto* device = currentDevice (manager);
    return device != nullptr ? std::max (0, device->getXRunCount()) : 0;
}

bool DeviceWatchdog::running (juce::AudioDeviceManager* manager) const
{
    // A new stream, of a start or a renewal, takes a whole buffer at once: its latency and one
    // block.
    const auto wholeBuffer = fillingBlocks (manager) + 1;
    return blocksSinceStart > wholeBuffer && (blocksSinceRenewal < 0 || blocksSinceRenewal > wholeBuffer);
}

bool DeviceWatchdog::check (Counters counters, double units, TakeRecording take, juce::AudioDeviceManager* manager)
{
    // The blocks of a frame in which the device started may be the last of the device before it:
    // the new one's count begins with the next frame. So with a frame in which it recovered from
    // an xrun, after which a sound server's bridge plays on a new stream.
    const auto started = counters.starts != last.starts;
    const auto moved = (int) ((unsigned) counters.blocks - (unsigned) last.blocks);
    const auto xruns = xrunCount (manager);
    const auto recovered = xruns > lastXruns;
    last = counters;
    lastXruns = xruns;
    if (started)
    {
        startAfresh();
    }
    else
    {
        blocksSinceStart = std::min (blocksSinceStart, kBlocksCounted) + moved; // only its first blocks matter
        if (recovered)
            blocksSinceRenewal = 0;
        else if (blocksSinceRenewal >= 0)
            blocksSinceRenewal += moved; // the first frame it runs in ends the count
        // A running device stands still no longer than about a block: one that stood still
        // longer and runs again may have renewed its stream unseen, its blocks filling the new one.
        else if (moved != 0 && stallUnits >= standstillUnits (manager) && blocksSinceStart - moved > fillingBlocks (manager) + 1)
            blocksSinceRenewal = moved;
    }

    const auto runs = running (manager);
    if (moved != 0 && runs)
    {
        if (firstWaitUnits >= 0.0)
        {
            // How long a server took to pull a new stream's first sound is worth knowing.
            TonariumLog::write ("audio: the device called back " + juce::String ((firstWaitUnits + units) / 60.0, 2) + " s after it started");
            firstWaitUnits = -1.0;
        }
        logRenewedStreamCalledBack (units);
        blocksSinceRenewal = -1;
        stallUnits = 0.0;
        deviceReopenAttempts = 0;
        return false;
    }

    // A renewed stream's device that moves is alive: it may stand still as long as a new
    // stream waits for its first pull.
    if (moved != 0 && blocksSinceRenewal >= 0 && blocksSinceStart > fillingBlocks (manager) + 1)
    {
        logRenewedStreamCalledBack (units);
        stallUnits = 0.0;
        return false;
    }

    stallUnits += units;
    if (firstWaitUnits >= 0.0)
        firstWaitUnits += units;
    if (stallUnits < (runs ? kStallPeriodUnits : firstCallbackUnits (manager)))
        return false;

    stallUnits = 0.0;
    if (deviceReopenAttempts >= kMaxReopens || take == TakeRecording::yes)
        return false;

    ++deviceReopenAttempts;
    TonariumLog::write ("Audio: callback is not advancing -- forcing a device close+reopen (attempt "
                        + juce::String (deviceReopenAttempts) + "/" + juce::String (kMaxReopens) + "; "
                        + juce::String (blocksSinceStart) + " blocks since the device started, "
                        + juce::String (fillingBlocks (manager)) + " fill its buffer"
                        + (blocksSinceRenewal >= 0 ? "; " + juce::String (blocksSinceRenewal) + " since it renewed its stream" : juce::String())
                        + ")");
    if (manager != nullptr)
    {
        manager->closeAudioDevice();
        manager->restartLastAudioDevice();
    }
    startAfresh();
    return true;
}

void DeviceWatchdog::logRenewedStreamCalledBack (double units) const
{
    // A wait as long as a stall is worth knowing: how long the server took to pull the new stream.
    if (blocksSinceRenewal >= 0 && stallUnits >= kStallPeriodUnits)
        TonariumLog::write ("audio: the device called back " + juce::String ((stallUnits + units) / 60.0, 2) + " s after it renewed its stream");
}

void DeviceWatchdog::startAfresh()
{
    blocksSinceStart = 0;
    stallUnits = 0.0;
    firstWaitUnits = 0.0;
    blocksSinceRenewal = -1;
}

void DeviceWatchdog::reset()
{
    stallUnits = 0.0;
    deviceReopenAttempts = 0;
}
