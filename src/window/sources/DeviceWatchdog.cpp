#include "window/sources/DeviceWatchdog.h"

#include "base/TonariumLog.h"
#include "window/frame/FramePump.h"

#include <juce_audio_devices/juce_audio_devices.h>

bool DeviceWatchdog::check (int blockCount, double units, TakeRecording take, juce::AudioDeviceManager* manager)
{
    const auto moved = blockCount != lastBlockCount;
    lastBlockCount = blockCount;
    if (moved)
    {
        stallUnits = 0.0;
        deviceReopenAttempts = 0;
        return false;
    }

    if (! FramePump::advance (stallUnits, units, kStallPeriodUnits) || deviceReopenAttempts >= kMaxReopens
        || take == TakeRecording::yes)
        return false;

    ++deviceReopenAttempts;
    TonariumLog::write ("Audio: callback is not advancing -- forcing a device close+reopen (attempt "
                        + juce::String (deviceReopenAttempts) + "/" + juce::String (kMaxReopens) + ")");
    if (manager != nullptr)
    {
        manager->closeAudioDevice();
        manager->restartLastAudioDevice();
    }
    return true;
}

void DeviceWatchdog::reset()
{
    stallUnits = 0.0;
    deviceReopenAttempts = 0;
}
