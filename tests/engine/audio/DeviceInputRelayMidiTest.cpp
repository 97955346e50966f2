#include "engine/audio/DeviceInputRelay.h"

#include "support/BareProcessor.h"
#include "support/FakeAudioDevices.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <thread>
#include <vector>

namespace
{
/** Keeps the notes of every block it is given, as numbers (negative for a note-off): the
    player's MIDI and what it takes from the relay's queue, as the processor does. */
class NoteListener final : public BareProcessor, public DeviceInputReceiver
{
public:
    NoteListener()
        : BareProcessor ("Note listener", BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        arrived.ensureSize (MidiArrivalQueue::kBlockBytes);
    }

    void receiveDeviceInputs (const DeviceInputs& inputs) noexcept override { device = inputs; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        listen (midi);
        if (device.midi != nullptr && device.midi->takeBlock (arrived, buffer.getNumSamples(), getSampleRate()))
            listen (arrived);
    }
    bool acceptsMidi() const override { return true; }

    std::vector<int> notes;

private:
    void listen (const juce::MidiBuffer& midi)
    {
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOnOrOff())
                notes.push_back (message.isNoteOn() ? message.getNoteNumber() : -message.getNoteNumber());
        }
    }

    DeviceInputs device;
    juce::MidiBuffer arrived;
};

/** The shell's chain without its window: a device, the relay, the player and a processor. The
    MIDI inputs play into the relay's queue, or, without it, into the player. */
struct Chain
{
    explicit Chain (bool relayKeepsMidi)
        : keepsMidi (relayKeepsMidi)
        , relay (player, &listener, relayKeepsMidi ? &arrivals : nullptr)
    {
        player.setProcessor (&listener);
        EXPECT_TRUE (device.open ({}, {}, 48000.0, FakeAudioDevices::Device::kBufferSize).isEmpty());
        device.start (&relay);
    }

    ~Chain()
    {
        device.close();
        player.setProcessor (nullptr);
    }

    /** A key as a MIDI input hands it to the player, stamped with its arrival. */
    void play (int note, bool down)
    {
        auto message = down ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        if (keepsMidi)
            arrivals.handleIncomingMidiMessage (nullptr, message);
        else
            player.handleIncomingMidiMessage (nullptr, message);
    }

    void block() { device.deliver (nullptr, 0, FakeAudioDevices::Device::kBufferSize); }

    FakeAudioDevices devices;
    FakeAudioDevices::Device device { devices, "Sound server" };
    NoteListener listener;
    juce::AudioProcessorPlayer player;
    MidiArrivalQueue arrivals;
    const bool keepsMidi;
    DeviceInputRelay relay;
};

/** Longer than 32 blocks of 256 samples at 48 kHz (171 ms), as far as the player's collector reaches. */
void standStill()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
}
} // namespace

TEST (DeviceInputRelayMidi, NotesPlayedWhileTheDeviceStartsOrStandsStillReachTheProcessor)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, bool>> before; // played and run before the wait
        std::vector<std::pair<int, bool>> during; // played while no block comes
        std::vector<int> expected;
    };
    const std::vector<Case> cases {
        { "a key held while the device starts sounds at its first block", {}, { { 60, true } }, { 60 } },
        { "a key let go while the device stands still does not stick", { { 60, true } }, { { 60, false } }, { 60, -60 } },
        { "a chord struck and partly let go in a stall keeps its order", { { 48, true } }, { { 60, true }, { 64, true }, { 60, false } }, { 48, 60, 64, -60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto keepsMidi : { false, true })
        {
            Chain chain (keepsMidi);
            if (! c.before.empty())
            {
                chain.block();
                for (const auto& [note, down] : c.before)
                    chain.play (note, down);
                chain.block();
            }
            for (const auto& [note, down] : c.during)
                chain.play (note, down);
            standStill();
            chain.block();

            if (keepsMidi)
                EXPECT_EQ (chain.listener.notes, c.expected);
            else
                EXPECT_NE (chain.listener.notes, c.expected) << "without the relay's help the player drops them";
        }
    }
}
