#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Keeps a juce::MidiMessageCollector from dropping what arrived during a long wait for a block.

    The collector spreads what arrived since its last block over the next one, but keeps only the
    last 32 blocks' worth: after a device start that took that long, a stall, or a forced reopen,
    the older events would be lost (a held key's note-on, so the key never sounds; a released
    key's note-off, so the note sticks). Before a block whose wait was longer than kLongWaitBlocks,
    everything queued is taken out whole and queued again compressed into that block's length,
    so that block plays it all, in order, spread as it arrived over the wait. The collector still
    drops, as it arrives, what is over a second older than an event arriving after it (inputs
    that must keep everything play into a MidiArrivalQueue instead).

    One per collector and caller of its blocks. [[ audio_thread ]] for beforeBlock; restart before
    the blocks begin (the device's start, the collector's reset). */
class MidiCatchUp
{
public:
    /** Half the collector's own reach: a wait that long is caught up well before anything drops. */
    static constexpr int kLongWaitBlocks = 16;
    /** Reserved for what is held while it is queued again (more grows it, once). */
    static constexpr int kHeldBytes = 16384;

    MidiCatchUp();

    /** The collector was reset for sampleRate: the wait for the first block counts from now. */
    void restart (double sampleRate) noexcept;

    /** Before the collector's next block of numSamples: after a long wait, everything queued is
        queued again as arriving now. Returns whether it caught up. Allocates nothing for events
        of up to 8 bytes (a longer system-exclusive message is copied). */
    bool beforeBlock (juce::MidiMessageCollector& collector, int numSamples) noexcept;

private:
    juce::MidiBuffer held;
    double rate = 44100.0;
    double lastBlockMs = 0.0; // 0 before the first restart: nothing to catch up
};
