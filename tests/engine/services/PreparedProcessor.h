#pragma once

#include "engine/PluginProcessor.h"

#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <memory>

/** A processor on fake MIDI ports, with no prefs.xml from an earlier test and a quiet metronome,
    prepared at 48 kHz and played block by block as the audio thread would: the services' tests
    drive it through a service and look at the audio thread's side through the probe. */
class PreparedProcessor : public ::testing::Test
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    void SetUp() override
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        ProcessorProbe::metronome (*processor).controls().running = false;
        beforePrepare();
        processor->prepareToPlay (kRate, kBlock);
        buffer.setSize (2, kBlock);
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    /** What a test sets while the processor is not yet prepared. */
    virtual void beforePrepare() {}

    /** One block with these messages at its start. */
    void run (std::initializer_list<juce::MidiMessage> messages = {})
    {
        buffer.clear();
        midi.clear();
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processor->processBlock (buffer, midi);
    }

    FakeMidiPorts ports;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
