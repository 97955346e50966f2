#include "engine/midi/WidgetMidiInput.h"

#include "engine/midi/MidiTracks.h"

WidgetMidiInput::WidgetMidiInput (MidiPorts& portsToUse)
    : ports (portsToUse)
{
    for (auto& entry : velocity)
        entry.store (0, std::memory_order_relaxed);

    startTimer (kRescanIntervalMs);
}

WidgetMidiInput::~WidgetMidiInput()
{
    stopTimer();
    close();
}

void WidgetMidiInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();

    if (message.getRawDataSize() < 3)
        return;

    // Data bytes are 7 bits; a malformed byte with its top bit set is read without it.
    const auto type = data[0] & 0xf0;
    const auto note = (size_t) (data[1] & 0x7f);
    const auto value = (juce::uint8) (data[2] & 0x7f);

    if (type == 0x90 && value > 0)
    {
        velocity[note].store (value, std::memory_order_relaxed);
        generation.fetch_add (1);
    }
    else if (type == 0x80 || type == 0x90)
    {
        velocity[note].store (0, std::memory_order_relaxed);
        generation.fetch_add (1);
    }
    else if (type == 0xe0)
    {
        bend.store ((data[2] & 0x7f) * 128 + (data[1] & 0x7f) - 8192, std::memory_order_relaxed);
    }
    else if (type == 0xb0)
    {
        switch (data[1])
        {
            case 1:
                mod.store (value, std::memory_order_relaxed);
                break;

            case 121: // reset all controllers
                bend.store (0, std::memory_order_relaxed);
                mod.store (0, std::memory_order_relaxed);
                break;

            case 120: // all sound off
            case 123: // all notes off
                for (auto& entry : velocity)
                    entry.store (0, std::memory_order_relaxed);

                generation.fetch_add (1);
                break;

            default:
                break;
        }
    }
}

bool WidgetMidiInput::followsDevice() const
{
    return desiredId.isNotEmpty() && ! desiredId.startsWith (MidiTracks::kTrackIdPrefix);
}

void WidgetMidiInput::timerCallback()
{
    if (! followsDevice())
        return;

    if (open)
    {
        bool present = false;

        for (const auto& info : ports.getInputDevices())
            present = present || info.identifier == openId;

        if (! present)
            close();
    }

    if (! open)
        tryOpenDesired();
}

void WidgetMidiInput::setSource (const juce::String& id, const juce::String& name)
{
    close();
    desiredId = id;
    desiredName = name;

    if (id.startsWith (MidiTracks::kTrackIdPrefix))
        track = MidiTracks::find (id);
    else if (id.isNotEmpty())
        tryOpenDesired();
}

void WidgetMidiInput::tryOpenDesired()
{
    const auto available = ports.getInputDevices();
    juce::String chosen;

    for (const auto& info : available)
    {
        if (info.identifier == desiredId)
        {
            chosen = info.identifier;
            break;
        }
    }

    if (chosen.isEmpty() && desiredName.isNotEmpty())
    {
        for (const auto& info : available)
        {
            if (info.name == desiredName)
            {
                chosen = info.identifier;
                break;
            }
        }
    }

    if (chosen.isEmpty())
        return;

    auto opened = ports.openInput (chosen, this);

    if (opened == nullptr)
        return;

    if (device != nullptr)
        device->stop();

    device = std::move (opened);
    device->start();
    openId = chosen;
    open = true;
}

void WidgetMidiInput::close()
{
    if (device != nullptr)
    {
        device->stop(); // no callback runs into a closed input
        device.reset();
    }

    track = nullptr;
    openId.clear();
    open = false;

    for (auto& entry : velocity)
        entry.store (0, std::memory_order_relaxed);

    bend.store (0, std::memory_order_relaxed);
    mod.store (0, std::memory_order_relaxed);
    generation.fetch_add (1);
}
