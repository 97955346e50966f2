#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Sends the notes the application would have played to an external MIDI device. It opens the
    device by identifier (falling back to its name), reopens it when it is plugged in again,
    silences it whenever it closes, and moves the audio callback's MIDI to the device without the
    audio thread ever touching the device or waiting for the message thread.

    Three threads meet here: the message thread opens, closes and, while a device is wanted, polls
    the device list every 1000 ms (all under `lock`); the audio thread appends to `queue` under the
    spin lock `queueLock` only; the 4 ms `Drainer` try-locks `lock`, then takes `queueLock` to
    empty the queue into the device. Lock order: `lock` before `queueLock`. The drainer runs only
    while the audio device is prepared and an output is open: with no output it would wake 250
    times a second for nothing.
*/
class HardwareMidiOut final : private juce::Timer
{
public:
    static constexpr int kPollIntervalMs = 1000;
    static constexpr int kDrainIntervalMs = 4;
    static constexpr int kMaxQueuedEvents = 512;
    static constexpr double kSendDelayMs = 1.0;
    static constexpr double kDefaultSampleRate = 44100.0;

    // 512 three-byte events take 512 * (4 + 2 + 3) bytes in a MidiBuffer; a little more leaves
    // room for the occasional longer event.
    static constexpr int kQueueBytes = 8192;

    /** Who empties the queue: the drainer's timer, or the caller through drainOnce() (tests that
        step the drain themselves). */
    enum class Draining
    {
        onTimer,
        byCaller
    };

    /** `clockMs` is the high-resolution millisecond counter the drainer schedules against. */
    explicit HardwareMidiOut (MidiPorts& portsToUse = MidiPorts::system(),
                              std::function<double()> clockMs = &juce::Time::getMillisecondCounterHiRes,
                              Draining drainingToUse = Draining::onTimer);

    /** Stops the poll and the drainer (waiting for a running tick), then closes the device with
        all notes off. [[ message_thread ]] */
    ~HardwareMidiOut() override;

    /** Makes this device the wanted one and opens it. An identifier given alone keeps the
        remembered name for the name fallback; neither wants no device, which stops the poll.
        [[ message_thread ]] */
    void openDevice (const juce::String& identifier, const juce::String& name);

    /** Silences and closes the output; the wanted device stays wanted. [[ message_thread ]] */
    void closeDevice();

    /** Sends at once sustain off, then all notes off, on each of the 16 channels in order.
        Callers hold `lock` and call it only while `output` is set. */
    void flushAllNotesOff();

    /** The open device's name, or empty. [[ message_thread ]] */
    juce::String getOpenDeviceName();

    /** Every 1000 ms while a device is wanted: closes a device that vanished; while none is open,
        reopens the wanted one when it is offered (by identifier, else by name).
        [[ message_thread ]] */
    void timerCallback() override;

    /** Whether the device list is being polled: only while a device is wanted. */
    bool isPolling() const;

    /** The audio device starts: sample rate, pre-sized queue and scratch, and the drainer running
        every 4 ms while an output is open. [[ message_thread ]], while the audio callback is not
        running. */
    void prepare (double newSampleRate);

    /** The audio device stopped: stops the drainer (waiting for a running tick), silences an
        open device and drops the queued events. The device stays open. [[ message_thread ]] */
    void release();

    /** Queues every event of the block at sample position 0 while a device is open; past 512
        queued events, or past the queue's reserved storage, the rest are dropped. Never
        allocates; takes only `queueLock`. [[ audio_thread ]] */
    void queueBlock (const juce::MidiBuffer& midi);

    /** One tick of the drainer: skipped while another thread holds `lock` (returns false then);
        otherwise sends the queued events as one block 1 ms from now. [[ drainer thread ]] */
    bool drainOnce();

    /** The 4 ms high-resolution timer that empties the queue into the device. */
    class Drainer final : public juce::HighResolutionTimer
    {
    public:
        explicit Drainer (HardwareMidiOut& ownerToUse)
            : owner (ownerToUse)
        {
        }
        ~Drainer() override { stopTimer(); }

        void hiResTimerCallback() override { owner.drainOnce(); }

    private:
        HardwareMidiOut& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drainer)
    };

    /** Called when the wanted device was found by name under a new identifier. */
    std::function<void (const juce::String&)> onIdentifierChanged;

    Drainer drainer { *this };

    /** Guards `output`, `openId`, `open` and `wantedName` while opening and closing; recursive
        because opening closes first; the drainer only tries it. */
    juce::CriticalSection lock;

    std::unique_ptr<MidiOutputPort> output;
    juce::String openId;

    /** Read by the audio callback without a lock to decide whether to queue. */
    std::atomic<bool> open { false };

    juce::String wantedId;
    juce::String wantedName;

    juce::SpinLock queueLock;
    juce::MidiBuffer queue;
    juce::MidiBuffer scratch;

    std::atomic<double> sampleRate { kDefaultSampleRate };

private:
    bool isWanted() const;

    /** The identifier of the wanted device in `devices`: by identifier, else the first with the
        wanted name; empty when none. */
    juce::String findWanted (const juce::Array<juce::MidiDeviceInfo>& devices) const;

    /** Starts or stops the drainer to match: running while prepared with an output open.
        [[ message_thread ]], never under `lock` (stopping waits for a running tick). */
    void runDrainerWhileNeeded();

    MidiPorts& ports;
    std::function<double()> clock;
    Draining draining;
    bool prepared = false; // between prepare() and release()
    // Guarded by queueLock. Events are queued only within the storage reserved by prepare, so
    // the audio thread never grows the buffer.
    int queuedEvents = 0;
    int queuedBytes = 0;
    int reservedBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareMidiOut)
};
