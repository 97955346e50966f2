#include "engine/midi/WidgetMidiInput.h"

#include "engine/midi/MidiBytes.h"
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
    const MidiBytes::RawEvent event { message.getRawData(), message.getRawDataSize() };
    const auto type = event.type(); // 0 for events shorter than three bytes
    if (type == 0)
        return;

    const auto note = (size_t) (event.data[1] & 0x7f);
    const auto value = (juce::uint8) event.value();

    if (type == MidiBytes::kNoteOn && value > 0)
    {
        velocity[note].store (value, std::memory_order_relaxed);
        generation.fetch_add (1);
    }
    else if (type == MidiBytes::kNoteOff || type == MidiBytes::kNoteOn)
    {
        velocity[note].store (0, std::memory_order_relaxed);
        generation.fetch_add (1);
    }
    else if (type == MidiBytes::kPitchWheel)
    {
        bend.store (event.pitchWheelValue() - MidiBytes::kPitchWheelCentre, std::memory_order_relaxed);
    }
    else if (type == MidiBytes::kController)
    {
        switch (event.data[1])
        {
            case MidiBytes::kModWheel:
                mod.store (value, std::memory_order_relaxed);
                break;

            case MidiBytes::kResetAllControllers:
                bend.store (0, std::memory_order_relaxed);
                mod.store (0, std::memory_order_relaxed);
                break;

            case MidiBytes::kAllSoundOff:
            case MidiBytes::kAllNotesOff:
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
