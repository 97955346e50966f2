#include "engine/BlockMidi.h"

namespace
{
constexpr int kEventOverheadBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
} // namespace

void BlockMidi::prepare()
{
    handedStorage = nullptr;

    for (auto* work : { &block, &thru })
        work->ensureSize (kBlockMidiBytes);

    arrived.ensureSize (kBlockMidiBytes);
    player.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
    silent.ensureSize (kIncomingMidiBytes + MidiFilePlayer::kMaxSilentMidiBytes);
    instrument.ensureSize (kBlockMidiBytes + kPartnerMidiBytes);
    synthEnding.ensureSize (kBlockMidiBytes + kPartnerMidiBytes);
}

void BlockMidi::take (juce::MidiBuffer& hostMidi, int numSamples)
{
    // A host that reuses its buffer gets back the storage handed to it last block, which is
    // known to be reserved: swap it in rather than copy. (Were the address ever reused for a
    // smaller buffer, appends would grow it: a stray allocation, never a fault.)
    if (handedStorage != nullptr && hostMidi.data.data() == handedStorage)
    {
        block.swapWith (hostMidi);
        return;
    }

    // Only a host that changes buffers between blocks makes this grow anything, once per change.
    block.ensureSize (kBlockMidiBytes);
    block.clear();
    appendWithin (block, kBlockMidiBytes, hostMidi, numSamples);
}

void BlockMidi::handBack (juce::MidiBuffer& hostMidi)
{
    hostMidi.swapWith (block);
    handedStorage = hostMidi.data.data();
}

void BlockMidi::appendWithin (juce::MidiBuffer& dest, int capacityBytes, const juce::MidiBuffer& source, int numSamples)
{
    for (const auto event : source)
    {
        if (event.samplePosition < 0 || event.samplePosition >= numSamples)
            continue;

        if (dest.data.size() + kEventOverheadBytes + event.numBytes > capacityBytes)
            return;

        dest.addEvent (event.data, event.numBytes, event.samplePosition);
    }
}

void BlockMidi::appendNote (juce::MidiBuffer& dest, int capacityBytes, juce::uint8 status, int note, int velocity)
{
    if (dest.data.size() + kEventOverheadBytes + 3 > capacityBytes)
        return;

    const juce::uint8 bytes[] { status, (juce::uint8) note, (juce::uint8) velocity };
    dest.addEvent (bytes, 3, 0);
}
