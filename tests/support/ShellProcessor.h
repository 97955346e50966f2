#pragma once

#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/** The standalone shell's audio in small, for tests on a real device: fresh settings, the
    processor with the metronome stopped, the device manager the bridge hands out and the player
    between them. The caller adds a device type, opens a device and adds the player as its
    callback, and closes all before a server it started stops; one lives at a time. */
struct ShellProcessor
{
    ShellProcessor()
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        ProcessorProbe::metronome (*processor).controls().running = false;
        player.setProcessor (processor.get());

        instance = this;
        TonariumBridge::getAudioDeviceManager = []
        { return &instance->app; };
    }

    ~ShellProcessor()
    {
        close();
        TonariumBridge::getAudioDeviceManager = nullptr;
        instance = nullptr;
    }

    /** Closes the device and deletes the processor, with every device of its own; a test whose
        sound server is a member of its own calls this before the server goes. */
    void close()
    {
        player.setProcessor (nullptr);
        app.closeAudioDevice();
        processor.reset();
    }

    static inline ShellProcessor* instance = nullptr;
    FakeMidiPorts ports;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioDeviceManager app;
    juce::AudioProcessorPlayer player;
};
