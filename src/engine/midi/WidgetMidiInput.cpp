/*
 * Keeps one widget's live MIDI state: a velocity per note, the two wheels and a counter that tells
 * a reader the notes changed. receive fills it from the platform MIDI thread, while setSource and
 * close rebind and clear it from the message thread. Velocities are written before the counter
 * rises, so a reader that sees a new count can also find the notes behind it.
 */
#include "engine/midi/WidgetMidiInput.h"

#include "engine/midi/MidiBytes.h"
#include "engine/midi/MidiTracks.h"

WidgetMidiInput::WidgetMidiInput (WidgetMidiHub& hubToUse)
    : hub (hubToUse)
{
    for (auto& entry : velocity)
        entry.store (0, std::memory_order_relaxed);
}

WidgetMidiInput::~WidgetMidiInput()
{
    hub.unfollow (*this);
    close();
}

void WidgetMidiInput::receive (const juce::MidiMessage& message)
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
        // A note-on with velocity 0 counts as a release, so it lands here too.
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

void WidgetMidiInput::setSource (const juce::String& id, const juce::String& name)
{
    close();
    hub.unfollow (*this);
    // The hub looks the device up by these two, so they are set before follow is called.
    desiredId = id;
    desiredName = name;

    if (id.startsWith (MidiTracks::kTrackIdPrefix))
        track = MidiTracks::find (id);
    else if (id.isNotEmpty())
        hub.follow (*this);
}

void WidgetMidiInput::close()
{
    // Disconnecting comes first: a callback still running after the clearing below could store a
    // velocity again and leave that note held.
    hub.disconnect (*this);
    track = nullptr;

    for (auto& entry : velocity)
        entry.store (0, std::memory_order_relaxed);

    bend.store (0, std::memory_order_relaxed);
    mod.store (0, std::memory_order_relaxed);
    generation.fetch_add (1);
}
