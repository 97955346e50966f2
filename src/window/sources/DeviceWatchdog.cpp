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

bool DeviceWatchdog::running (juce::AudioDeviceManager* manager) const
{
    // A renewed stream takes the block the device made before its underrun and then fills the
    // rest of its buffer: a whole buffer, one block more than a start fills.
    const auto filling = fillingBlocks (manager);
    return blocksSinceStart > filling && (blocksSinceRenewal < 0 || blocksSinceRenewal > filling + 1);
}

bool DeviceWatchdog::check (Counters counters, double units, TakeRecording take, juce::AudioDeviceManager* manager)
{
    // The blocks of a frame in which the device started may be the last of the device before it:
    // the new one's count begins with the next frame.
    const auto started = counters.starts != last.starts;
    const auto moved = (int) ((unsigned) counters.blocks - (unsigned) last.blocks);
    last = counters;
    if (started)
    {
        startAfresh();
    }
    else
    {
        // A running device stands still no longer than about a block: one that stood still
        // longer and runs again may have made a new stream, whose buffer its next blocks fill.
        if (moved != 0 && blocksSinceRenewal < 0 && running (manager) && stallUnits >= standstillUnits (manager))
            blocksSinceRenewal = 0;
        blocksSinceStart = std::min (blocksSinceStart, kBlocksCounted) + moved; // only its first blocks matter
        if (blocksSinceRenewal >= 0)
            blocksSinceRenewal += moved; // the first frame it runs in ends the count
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
        if (blocksSinceRenewal >= 0 && stallUnits >= kStallPeriodUnits)
            TonariumLog::write ("audio: the device called back " + juce::String ((stallUnits + units) / 60.0, 2)
                                + " s after it stood still, on a stream it renewed");
        blocksSinceRenewal = -1;
        stallUnits = 0.0;
        deviceReopenAttempts = 0;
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
                        + (blocksSinceRenewal >= 0 ? "; " + juce::String (blocksSinceRenewal) + " since it stood still" : juce::String())
                        + ")");
    if (manager != nullptr)
    {
        manager->closeAudioDevice();
        manager->restartLastAudioDevice();
    }
    startAfresh();
    return true;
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
