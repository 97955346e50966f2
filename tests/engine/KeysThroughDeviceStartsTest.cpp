// Keys played while the device starts, stands still or is opened again, through the shell's own
// chain: a device, the relay, JUCE's player and the processor, the MIDI inputs playing into the
// shell's queue. Each case runs again with the inputs playing into the player's collector, as
// JUCE wires them, to show what the queue keeps.
#include "engine/PluginProcessor.h"
#include "engine/audio/DeviceInputRelay.h"

#include "support/AllocationCounter.h"
#include "support/FakeAudioDevices.h"
#include "support/ScopedWrapperType.h"
#include "support/ShellProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
constexpr int kDeviceBlock = FakeAudioDevices::Device::kBufferSize;

/** The standalone wrapper, recorded before the processor is made. */
struct StandaloneFirst
{
    // This stands in a base of its own because members are made after the bases. As a plain member
    // of the rig it would come too late for a processor that another base makes.
    ScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_Standalone };
};

/** What a musician does, or the device: at its second after the device's start. */
struct Step
{
    // Only keyDown and keyUp read the note of a step.
    enum Kind
    {
        keyDown,
        keyUp,
        activeSensing,
        flood,  // 10,000 events of a stuck controller, clock and active sensing
        blocks, // the device runs for a tenth of a second
        reopen  // the device is stopped and started again
    };

    // In seconds. A step whose time has already passed runs at once, so steps with equal times run
    // in the order of the list.
    double at;
    Kind kind;
    int note = 0;
};

// Bases are made in the order listed, so StandaloneFirst must stay ahead of ShellProcessor: the
// wrapper type has to be set when the processor is built.
struct StartRig : StandaloneFirst, ShellProcessor
{
    explicit StartRig (bool queued)
        : keysQueued (queued)
        , relay (player, processor.get(), queued ? &arrivals : nullptr)
    {
        devices.playsStereo = true;
        EXPECT_TRUE (device.open ({}, {}, 48000.0, kDeviceBlock).isEmpty());
        device.start (&relay);
        // Taken once. A reopen leaves it alone, so later steps still count from the first start.
        startMs = juce::Time::getMillisecondCounterHiRes();
    }

    // The relay is declared after the device and so is destroyed before it. Closing here, while
    // the relay still exists, keeps the device from holding a callback that is gone.
    ~StartRig() { device.close(); }

    void arrive (const juce::MidiMessage& message)
    {
        // JUCE stamps incoming MIDI in seconds of this same millisecond counter, and the player's
        // collector places events within a block by that stamp, so the message needs the present
        // time before it is handed on.
        auto stamped = message;
        stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        if (keysQueued)
            arrivals.handleIncomingMidiMessage (nullptr, stamped);
        else
            player.handleIncomingMidiMessage (nullptr, stamped);
    }

    /** Device blocks, at the device's pace, each counting what it allocates. */
    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            {
                // The count covers the device callback alone; its scope closes before the sleep.
                ScopedAllocationCount allocations;
                device.deliver (nullptr, 0, kDeviceBlock);
                audioAllocations += allocations.count();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    void perform (const Step& step)
    {
        const auto dueMs = startMs + step.at * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < dueMs)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        switch (step.kind)
        {
            case Step::keyDown:
                arrive (juce::MidiMessage::noteOn (1, step.note, (juce::uint8) 100));
                break;
            case Step::keyUp:
                arrive (juce::MidiMessage::noteOff (1, step.note));
                break;
            case Step::activeSensing:
                arrive (juce::MidiMessage (0xfe));
                break;
            case Step::flood:
                // Of the 10,000 events 9,000 are controller moves, 500 active sensing (i = 0, 20,
                // 40 ...) and 500 clock (i = 10, 30, 50 ...).
                for (int i = 0; i < 10000; ++i)
                    arrive (i % 10 == 0 ? juce::MidiMessage (i % 20 == 0 ? 0xfe : 0xf8) : juce::MidiMessage::controllerEvent (1, 1, i % 128));
                break;
            case Step::blocks:
                runBlocks (20);
                break;
            case Step::reopen:
                // The same relay goes back in, so keys that arrived before the stop must survive
                // it.
                device.stop();
                device.start (&relay);
                break;
        }
    }

    const bool keysQueued;
    // The order of these members matters: the device is built on the devices, and the relay takes
    // the address of the queue.
    FakeAudioDevices devices;
    FakeAudioDevices::Device device { devices, "Sound server" };
    MidiArrivalQueue arrivals;
    DeviceInputRelay relay;
    double startMs = 0.0;
    std::size_t audioAllocations = 0;
};
} // namespace

// Each run gets a fresh rig and waits in real time, so the test takes at least 12.6 s: the last
// steps fall at 2.0, 2.0, 0.5 and 1.8 s, and each case runs twice.
TEST (KeysThroughDeviceStarts, EveryKeyHeldWhenTheDeviceRunsSoundsAndEveryKeyLetGoIsSilent)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Step> chord { { 0.2, Step::keyDown, 60 }, { 0.2, Step::keyDown, 64 }, { 0.2, Step::keyDown, 67 } };
    auto withChord = [&chord] (std::vector<Step> rest)
    {
        auto steps = chord;
        steps.insert (steps.end(), rest.begin(), rest.end());
        return steps;
    };

    std::vector<Step> sensed = withChord ({ { 0.9, Step::keyUp, 64 } });
    // Gives active sensing at 0.5, 0.8, 1.1, 1.4, 1.7 and 2.0 s.
    for (int i = 1; i <= 6; ++i)
        sensed.push_back ({ 0.2 + 0.3 * i, Step::activeSensing });
    // Steps run in list order and perform() never goes back in time, so the key let go at 0.9 s
    // has to move between the sensing at 0.8 and 1.1 s. The three chord notes may swap places,
    // which changes nothing.
    std::sort (sensed.begin(), sensed.end(), [] (const Step& a, const Step& b)
               { return a.at < b.at; });
    // Added after the sort, so it stays behind the last sensing, which is also due at 2.0 s.
    sensed.push_back ({ 2.0, Step::blocks });

    const std::vector<Case> cases {
        { "a chord held while the device starts, a key let go 1.4 s later", withChord ({ { 1.6, Step::keyUp, 64 }, { 2.0, Step::blocks } }) },
        { "a chord held while the device starts, under active sensing every 300 ms", sensed },
        { "a chord held while 10,000 events queue before the first block", withChord ({ { 0.25, Step::flood }, { 0.3, Step::keyUp, 64 }, { 0.5, Step::blocks } }) },
        { "a chord held through a stall that ends in a reopen, a key let go during it",
          { { 0.0, Step::blocks }, { 0.5, Step::keyDown, 60 }, { 0.5, Step::keyDown, 64 }, { 0.5, Step::keyDown, 67 }, { 0.7, Step::keyUp, 64 }, { 1.7, Step::reopen }, { 1.8, Step::blocks } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto queued : { true, false })
        {
            SCOPED_TRACE (queued ? "through the shell's queue" : "through the player's collector");
            StartRig rig (queued);
            for (const auto& step : c.steps)
                rig.perform (step);

            const auto sounding = rig.processor->getActiveNotes();
            const auto& held = ProcessorProbe::noteState (*rig.processor);
            const auto heard = rig.device.played.getMagnitude (0, kDeviceBlock) > 0.0f;
            // The notes sounding, the keys held and the output are all checked, since a correct
            // list of notes could still go with silence.
            const auto keysRight = heard && sounding == std::vector<int> { 60, 67 } && held.isHeld (60) && held.isHeld (67) && ! held.isHeld (64);
            if (queued)
            {
                EXPECT_TRUE (keysRight) << "sounding: " << ::testing::PrintToString (sounding) << (heard ? "" : ", silent output");
                EXPECT_EQ (rig.audioAllocations, 0u);
            }
            else
            {
                // One failing is enough here: right keys with allocations pass, and so do wrong
                // keys without any.
                EXPECT_FALSE (keysRight && rig.audioAllocations == 0) << "the collector alone loses keys here, or grows on the audio thread";
            }
        }
    }
}
