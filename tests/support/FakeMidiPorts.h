/*
 * Stands in for the system's MIDI devices, so that code written against `MidiPorts` can be tested
 * without hardware. Opening an input makes a record shared by the returned port and
 * `inputRecords`; `send` walks those records and calls the callbacks directly. Outputs go the
 * other way: they append to one shared list, which a test drains with `takeSent`. The ports also
 * check the order of calls through gtest: an input is stopped before it is destroyed, and an
 * output's background thread runs while blocks are sent and is stopped before destruction.
 */
#pragma once

#include "engine/midi/MidiPorts.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** A fake system MIDI device list for tests: devices appear, vanish or change identifier by
    editing `inputs` and `outputs`; open inputs receive messages through `send`, open outputs
    record what they are given in `sent`. Everything above the device calls is the real code.
*/
class FakeMidiPorts final : public MidiPorts
{
public:
    /** What an output was given. `startMs` is negative for a message sent at once. */
    struct Sent
    {
        juce::String identifier;
        juce::MidiMessage message;
        /* Offset of the event within its block; 0 for a message sent at once. */
        int samplePosition = 0;
        double startMs = -1.0;
        double sampleRate = 0.0;
    };

    /** The shared state of one opened input, kept after the input is destroyed. */
    struct InputRecord
    {
        juce::MidiDeviceInfo info;
        /* Not owned: it must stay valid for as long as the input is started, since `send` calls
           it. */
        juce::MidiInputCallback* callback = nullptr;
        bool started = false;
        bool destroyed = false;
    };

    /* Edits affect later listings and opens only. A port already open keeps its own copy of the
       device info, so `send` still reaches an input whose device was removed here. */
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    bool refuseToOpen = false;
    /* Counts successful opens and does not go down when an output is destroyed. */
    int outputsOpened = 0;
    /* Counts calls to `getOutputDevices` only; `openOutput` searches `outputs` directly and adds
       nothing. */
    int outputListings = 0;
    int backgroundThreadsRunning = 0;

    static juce::Array<juce::MidiDeviceInfo> list (std::initializer_list<juce::MidiDeviceInfo> devices)
    {
        return juce::Array<juce::MidiDeviceInfo> (devices);
    }

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override
    {
        ++outputListings;
        return outputs;
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override
    {
        const auto* info = find (inputs, identifier);

        if (info == nullptr || refuseToOpen)
            return {};

        auto record = std::make_shared<InputRecord>();
        record->info = *info;
        record->callback = callback;
        /* Records are added, not replaced: opening one identifier twice leaves two records, and
           `send` delivers to both if both are started. */
        inputRecords.push_back (record);
        return std::make_unique<Input> (record);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        const auto* info = find (outputs, identifier);

        if (info == nullptr || refuseToOpen)
            return {};

        ++outputsOpened;
        return std::make_unique<Output> (*this, *info);
    }

    /** Delivers a message to every started input open on this identifier, time-stamped the way
        JUCE's inputs do. Returns how many received it. */
    int send (const juce::String& identifier, const juce::MidiMessage& message)
    {
        int delivered = 0;

        for (auto& record : inputRecords)
        {
            if (record->started && ! record->destroyed && record->info.identifier == identifier)
            {
                /* Runs on the thread that called `send`, with no source device. The stamp is in
                   seconds: a counter of 12500 ms gives 12.5. */
                record->callback->handleIncomingMidiMessage (
                    nullptr, juce::MidiMessage (message, juce::Time::getMillisecondCounterHiRes() * 0.001));
                ++delivered;
            }
        }

        return delivered;
    }

    /* An input that is open but not yet started does not count. */
    int openInputCount (const juce::String& identifier) const
    {
        int count = 0;

        for (auto& record : inputRecords)
            count += (record->started && ! record->destroyed && record->info.identifier == identifier) ? 1 : 0;

        return count;
    }

    std::vector<Sent> takeSent()
    {
        const std::lock_guard<std::mutex> guard (sentMutex);
        /* Leaves the list empty, so the next call returns only what was sent in between. */
        return std::exchange (sent, {});
    }

    size_t sentCount()
    {
        const std::lock_guard<std::mutex> guard (sentMutex);
        return sent.size();
    }

    std::vector<std::shared_ptr<InputRecord>> inputRecords;

private:
    /* The first match wins. The pointer refers into the array, so callers copy the info before the
       list can change. */
    static const juce::MidiDeviceInfo* find (const juce::Array<juce::MidiDeviceInfo>& devices,
                                             const juce::String& identifier)
    {
        for (const auto& device : devices)
            if (device.identifier == identifier)
                return &device;

        return nullptr;
    }

    class Input final : public MidiInputPort
    {
    public:
        explicit Input (std::shared_ptr<InputRecord> r)
            : record (std::move (r))
        {
        }
        ~Input() override
        {
            /* An EXPECT does not end the test, so the record is still marked and `send` skips it
               from here on. */
            EXPECT_FALSE (record->started) << "an input must be stopped before it is destroyed";
            record->destroyed = true;
        }

        void start() override { record->started = true; }
        void stop() override { record->started = false; }
        juce::MidiDeviceInfo getDeviceInfo() const override { return record->info; }

    private:
        std::shared_ptr<InputRecord> record;
    };

    class Output final : public MidiOutputPort
    {
    public:
        Output (FakeMidiPorts& o, juce::MidiDeviceInfo i)
            : owner (o)
            , info (std::move (i))
        {
        }

        ~Output() override
        {
            EXPECT_FALSE (threadRunning) << "the background thread must be stopped first";
        }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> guard (owner.sentMutex);
            owner.sent.push_back ({ info.identifier, message, 0, -1.0, 0.0 });
        }

        void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double rate) override
        {
            EXPECT_TRUE (threadRunning) << "blocks go out on the background thread";
            const std::lock_guard<std::mutex> guard (owner.sentMutex);

            /* One entry per event, all with the block's start and rate: position 480 at 48000 Hz
               lies 10 ms after `startMs`. */
            for (const auto event : buffer)
                owner.sent.push_back ({ info.identifier, event.getMessage(), event.samplePosition, startMs, rate });
        }

        void startBackgroundThread() override
        {
            threadRunning = true;
            ++owner.backgroundThreadsRunning;
        }

        void stopBackgroundThread() override
        {
            /* Stopping an output that is not running leaves the count alone, so a repeated stop is
               harmless to it. */
            if (threadRunning)
                --owner.backgroundThreadsRunning;

            threadRunning = false;
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

    private:
        /* The ports object must outlive its outputs, which write to it through this reference. */
        FakeMidiPorts& owner;
        juce::MidiDeviceInfo info;
        bool threadRunning = false;
    };

    std::mutex sentMutex;
    std::vector<Sent> sent;
};
