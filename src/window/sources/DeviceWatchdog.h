#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioDeviceManager;
}

/** Notices an audio callback that stopped advancing and reopens the device. The frame loop hands
    it the processor's block counter every frame; when the counter stands still for 48 units of
    frame time (0.8 s) the device is closed and reopened, at most three times until the counter
    moves again. A take in progress is never interrupted. [[ message_thread ]] */
class DeviceWatchdog
{
public:
    static constexpr double kStallPeriodUnits = 48.0;
    static constexpr int kMaxReopens = 3;

    enum class TakeRecording
    {
        no,
        yes
    };

    /** One frame: the block counter as read now, the frame's units, whether a take runs and the
        shell's device manager (null outside the standalone build or while it has none). Returns
        true when it forced a reopen. */
    bool check (int blockCount, double units, TakeRecording take, juce::AudioDeviceManager* manager);

    /** Forgets the stall (the gap recovery: the clocks jumped). */
    void reset();

    int lastBlockCount = 0;
    double stallUnits = 0.0;
    int deviceReopenAttempts = 0; // forced reopens since the counter last moved
};
