#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioDeviceManager;
}

/** Notices an audio callback that stopped advancing and reopens the device. The frame loop hands
    it the processor's block counter and its count of device starts every frame. A device that
    runs is stalled when the counter stands still for 48 units of frame time (0.8 s); a device
    that has not yet called back since it started waits as long as its own latency says, at least
    three seconds: a sound server on a busy machine can take one and a half to pull a new
    stream's first sound, and a reopen then only starts that wait over. The blocks a device
    runs at once to fill its whole buffer (its latency and one block), before it waits for its
    first pull, do not count as calling back. Each start, the watchdog's own reopens among them,
    begins that wait afresh.

    A device also renews its stream without a start: ALSA's device to a sound server makes a new
    stream as it recovers from an underrun, fills it at once and then waits for its first pull,
    on a sink idling at a long latency nearly two seconds. A device that counts an xrun, or that
    ran, stood still longer than a running one does and then ran no more than a whole buffer, is
    taken for one that renewed its stream: until it runs past a whole buffer again it may stand
    still as long as a new device waits, and only a standstill past that is reopened. At most
    three reopens happen until the device runs again, and a take in progress is never
    interrupted. [[ message_thread ]] */
class DeviceWatchdog
{
public:
    static constexpr double kStallPeriodUnits = 48.0;
    static constexpr double kFirstCallbackFloorUnits = 180.0;
    static constexpr int kMaxReopens = 3;
    static constexpr double kStandstillFloorUnits = 2.0;

    enum class TakeRecording
    {
        no,
        yes
    };

    /** What the frame loop reads of the processor: blocks run and device starts, both counted
        from the processor's construction. */
    struct Counters
    {
        int blocks = 0;
        int starts = 0;
    };

    /** One frame: the counters as read now, the frame's units, whether a take runs and the
        shell's device manager (null outside the standalone build or while it has none; its
        device says how long a first callback may take). Returns true when it forced a reopen. */
    bool check (Counters counters, double units, TakeRecording take, juce::AudioDeviceManager* manager);

    /** Forgets the stall (the gap recovery: the clocks jumped). */
    void reset();

    /** The units a device may take before its first callback: its latency and one block, at
        least kFirstCallbackFloorUnits. */
    static double firstCallbackUnits (juce::AudioDeviceManager* manager);

    /** Blocks of the device's latency, which it runs at once as it starts; one more fills its
        whole buffer. */
    static int fillingBlocks (juce::AudioDeviceManager* manager);

    /** The units a running device may stand still between two blocks: two blocks' time, at least
        kStandstillFloorUnits. A device that stood still longer may have renewed its stream. */
    static double standstillUnits (juce::AudioDeviceManager* manager);

    Counters last;
    int blocksSinceStart = 0; // of the device started last
    double stallUnits = 0.0;
    int deviceReopenAttempts = 0; // forced reopens since the device last ran
    double firstWaitUnits = -1.0; // since the device started, until it runs (logged then); -1 once it ran
    int blocksSinceRenewal = -1;  // since the device renewed its stream; -1 while it runs
    int lastXruns = 0;            // of the current device, as the last frame read them

private:
    bool running (juce::AudioDeviceManager* manager) const;
    static int xrunCount (juce::AudioDeviceManager* manager);
    void logRenewedStreamCalledBack (double units) const;
    void startAfresh();
};
