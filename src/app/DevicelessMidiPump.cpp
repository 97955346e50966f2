/*
 * Feeds waiting MIDI to the processor in silent blocks from a timer while no audio device runs.
 * step() pumps once and sets the timer's pace by the result: the block interval while pumping, the
 * watch interval otherwise. The first pump of an outage prepares the processor and MIDI source;
 * preparedHere keeps later pumps from repeating that until pumpOnce() next returns false.
 */
#include "app/DevicelessMidiPump.h"

#include "app/ShellDevices.h"
#include "base/TonariumLog.h"

DevicelessMidiPump::DevicelessMidiPump (juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& processorPlayer, MidiArrivalQueue* midiArrivals)
    : devices (deviceManager)
    , player (processorPlayer)
    , arrivals (midiArrivals)
{
    devices.addChangeListener (this);
}

DevicelessMidiPump::~DevicelessMidiPump()
{
    devices.removeChangeListener (this);
    stopTimer();
}

void DevicelessMidiPump::step()
{
    const int period = pumpOnce() ? kIntervalMs : kDeviceWatchMs;

    // Restarting a running timer begins its countdown again, so an unchanged period is left alone;
    // a stopped timer reports 0 and is started.
    if (getTimerInterval() != period)
        startTimer (period);
}

bool DevicelessMidiPump::pumpOnce()
{
    auto* processor = player.getCurrentProcessor();

    if (ShellDevices::deviceRuns (devices) || processor == nullptr)
    {
        if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->getCurrentSampleRate() > 0.0)
            lastDeviceRate = device->getCurrentSampleRate();
        // The device's start prepared the processor and resets the collector itself.
        if (std::exchange (preparedHere, false))
            TonariumLog::write ("audio: a device runs; MIDI is read in its callback again");
        return false;
    }

    if (! preparedHere)
    {
        TonariumLog::write ("audio: no device runs; MIDI is read from a timer, without sound");
        // The device's rate, when one ran: a take running over the outage keeps its rate.
        const double rate = lastDeviceRate > 0.0 ? lastDeviceRate : kSampleRate;
        pumpedBlock = juce::roundToInt (rate * kIntervalMs / 1000.0);
        // One buffer carries both input and output, so it takes the larger count, and at least
        // two: 1 in and 6 out gives 6, none gives 2.
        const int channels = std::max ({ 2, processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels() });
        buffer.setSize (channels, pumpedBlock);
        midi.ensureSize (arrivals != nullptr ? MidiArrivalQueue::kBlockBytes : 4096);
        pumpedRate = rate;
        processor->setRateAndBufferSizeDetails (rate, pumpedBlock);
        processor->prepareToPlay (rate, pumpedBlock);
        player.getMidiMessageCollector().reset (rate);
        midiCatchUp.restart (rate);
        preparedHere = true;
    }

    midi.clear();
    if (arrivals != nullptr)
    {
        arrivals->takeBlock (midi, pumpedBlock, pumpedRate);
    }
    else
    {
        // A message thread held up for a while would otherwise lose what was played meanwhile.
        midiCatchUp.beforeBlock (player.getMidiMessageCollector(), pumpedBlock);
        player.getMidiMessageCollector().removeNextBlockOfMessages (midi, pumpedBlock);
    }
    // Input is silence, and the last block's output must not return as input.
    buffer.clear();

    const juce::ScopedLock callbackLock (processor->getCallbackLock());
    processor->processBlock (buffer, midi);
    return true;
}
