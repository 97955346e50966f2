/*
 * Queues messages from the silent devices on the MIDI thread and hands them to the audio callback
 * one block at a time. The opened ports call handleIncomingMidiMessage, which fills the collector;
 * removeNextBlock drains it. One switch gates both ends, so prepare must run first. Once those
 * events have been merged with the rest, removeSilentEvents takes them out again for the
 * instrument.
 */
#include "engine/midi/SilentMidiInputs.h"

#include <cstring>

SilentMidiInputs::SilentMidiInputs()
{
    // The collector needs a sample rate before it is used, even while no device rate is known.
    collector.reset (kIdleSampleRate);
}

SilentMidiInputs::~SilentMidiInputs()
{
    closeAll();
}

void SilentMidiInputs::syncInputs (MidiPorts& ports, const std::function<bool (const juce::MidiDeviceInfo&)>& isSilent)
{
    const auto available = ports.getInputDevices();

    const auto isAvailable = [&available] (const juce::String& identifier)
    {
        for (const auto& device : available)
            if (device.identifier == identifier)
                return true;

        return false;
    };

    // Backwards, since erasing entry i shifts only entries already visited; the test precedes the
    // decrement, so an empty list ends at once.
    for (auto i = inputs.size(); i-- > 0;)
    {
        const auto info = inputs[i]->getDeviceInfo();

        if (! isAvailable (info.identifier) || ! isSilent (info))
            closeInputAt (i);
    }

    for (const auto& device : available)
    {
        if (isOpen (device.identifier) || ! isSilent (device))
            continue;

        // An input that fails to open is passed over and tried again at the next sync.
        if (auto input = ports.openInput (device.identifier, this))
        {
            input->start();
            inputs.push_back (std::move (input));
        }
    }
}

bool SilentMidiInputs::isOpen (const juce::String& identifier) const
{
    for (const auto& input : inputs)
        if (input->getDeviceInfo().identifier == identifier)
            return true;

    return false;
}

juce::StringArray SilentMidiInputs::openInputs() const
{
    juce::StringArray identifiers;

    for (const auto& input : inputs)
        identifiers.add (input->getDeviceInfo().identifier);

    return identifiers;
}

void SilentMidiInputs::closeAll()
{
    // Every input stops before any closes, so no callback runs into a closed one.
    for (auto& input : inputs)
        input->stop();

    inputs.clear();
}

void SilentMidiInputs::closeInputAt (size_t index)
{
    inputs[index]->stop();
    inputs.erase (inputs.begin() + (std::ptrdiff_t) index);
}

void SilentMidiInputs::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (enabled.load (std::memory_order_relaxed))
        collector.addMessageToQueue (message);
}

void SilentMidiInputs::prepare (double sampleRate)
{
    collector.ensureStorageAllocated (kQueueBytes);
    collector.reset (sampleRate);
    catchUp.restart (sampleRate);
    enabled.store (true, std::memory_order_relaxed);
}

void SilentMidiInputs::release()
{
    // Off before the reset, so messages arriving from here on are dropped rather than queued.
    enabled.store (false, std::memory_order_relaxed);
    collector.reset (kIdleSampleRate);
}

void SilentMidiInputs::removeNextBlock (juce::MidiBuffer& destination, int numSamples)
{
    destination.clear();

    if (numSamples > 0 && enabled.load (std::memory_order_relaxed))
    {
        catchUp.beforeBlock (collector, numSamples);
        collector.removeNextBlockOfMessages (destination, numSamples);
    }
}

void SilentMidiInputs::removeSilentEvents (const juce::MidiBuffer& midi, const juce::MidiBuffer& silentMidi, juce::MidiBuffer& instrumentMidi)
{
    instrumentMidi.clear();
    // The cursor moves only on a match, so the silent events must occur in midi in the same order.
    // With A then B in midi at sample 10 and only B silent, A is copied and B skipped. Of two
    // equal events with one silent, the first is skipped and the second copied.
    auto nextSilent = silentMidi.cbegin();

    for (const auto event : midi)
    {
        if (nextSilent != silentMidi.cend())
        {
            const auto silent = *nextSilent;

            if (silent.samplePosition == event.samplePosition && silent.numBytes == event.numBytes
                && std::memcmp (silent.data, event.data, (size_t) event.numBytes) == 0)
            {
                ++nextSilent;
                continue;
            }
        }

        instrumentMidi.addEvent (event.data, event.numBytes, event.samplePosition);
    }
}
