#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <vector>

/** What the MIDI inputs played, kept until a block takes it, however long that takes: while a
    device starts (a sound server's stream may take seconds to pull its first block), stalls or is
    opened again. juce::MidiMessageCollector drops, as each event arrives, whatever is over a
    second older, and a device's start resets it; this queue drops nothing a musician plays.

    The queue holds kCapacity events, in the order they arrived. When a flood fills it (a stuck
    controller, clock and active sensing while no block runs), it first lets go of the timing
    messages (clock, active sensing) and of controller values a later value of the same
    controller replaced; a pedal's value only where no note of its channel lies between the two.
    Should notes alone fill it, what is queued is reduced to the state it leaves: each key's last
    note-on or note-off, each controller's, the wheel's and the pressure's last value, the last
    program; with more keys let go than room beside the keys held, an all-notes-off on each of
    their channels in their place. Every note that is down at the end of the flood then sounds
    and every key let go is let go. A whole queue fits in one block of the processor's MIDI, and
    is small enough for that block to take it in well under a block's time.

    Events longer than kInlineBytes (system exclusive) share kLongBytes of their own; one that
    does not fit is dropped, as is every such event when a flood is reduced.

    Any thread pushes (the platform's MIDI threads, the test input); one block at a time takes,
    on the audio thread or, while no device runs, on the message thread. Taking never waits: a
    take that meets a push in progress takes nothing and leaves it all to the next block.
    [[ any_thread ]] */
class MidiArrivalQueue final : public juce::MidiInputCallback
{
public:
    static constexpr int kCapacity = 1024;
    static constexpr int kInlineBytes = 8;
    static constexpr int kLongBytes = 16384;
    /** What a MidiBuffer needs to take a whole queue in one block (6 bytes of position and size
        per event). */
    static constexpr int kBlockBytes = kCapacity * (6 + kInlineBytes) + kLongBytes;

    MidiArrivalQueue();

    /** Queues the message as arriving at its time stamp (seconds of the millisecond counter, as
        juce::MidiInput stamps it); one stamped in the future, more than a minute back or out of
        order arrives now. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Queues raw bytes arriving at nowMs (juce::Time::getMillisecondCounterHiRes). */
    void push (const juce::uint8* data, int numBytes, double nowMs) noexcept;

    /** Moves everything queued into dest (cleared first), spread over the block as it arrived
        over the wait since the last take or the oldest event, whichever came first: a wait no
        longer than the block puts each event where it arrived before the block's end, a longer
        one is compressed into the block, in order. False, with dest empty, when a push held the
        queue. Allocates nothing while dest has kBlockBytes reserved. [[ audio_thread ]] */
    bool takeBlock (juce::MidiBuffer& dest, int numSamples, double sampleRate) noexcept;

    /** The events queued now. */
    int size() const noexcept;

private:
    struct Event
    {
        double ms = 0.0;
        int longOffset = -1; // into longBytes, for an event longer than kInlineBytes
        int numBytes = 0;
        std::array<juce::uint8, kInlineBytes> bytes {};

        const juce::uint8* data (const std::vector<juce::uint8>& longBytes) const noexcept;
    };

    /** The queue is full: coalesce, then reduce if that freed too little. Under the lock. */
    void makeRoom() noexcept;
    void coalesce() noexcept;
    void reduceToState() noexcept;
    void append (const juce::uint8* data, int numBytes, double ms) noexcept;

    juce::SpinLock lock;
    std::vector<Event> events;
    int count = 0;
    std::vector<juce::uint8> longBytes;
    int longUsed = 0;
    double lastArrivalMs = 0.0;
    double lastTakeMs = 0.0;

    // Work space of makeRoom, reserved once: per channel, a slot for each controller, each key's
    // pressure, the wheel, the channel's pressure, the program and each key's note.
    std::vector<bool> laterSeen; // coalescing: a later value of the slot is kept
    std::vector<int> lastValue;  // reduction: the slot's last value, -1 none (a note: 0 off, else its velocity)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiArrivalQueue)
};
