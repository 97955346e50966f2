#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor (or plug-in instance, with Base juce::AudioPluginInstance) with nothing of its own:
    no editor, one program, no state, no tail, silence. A test gives it only what it looks at. */
template <typename Base>
class BareProcessorOf : public Base
{
public:
    explicit BareProcessorOf (const juce::String& processorName, const juce::AudioProcessor::BusesProperties& buses = {})
        : Base (buses)
        , name (processorName)
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};

using BareProcessor = BareProcessorOf<juce::AudioProcessor>;
