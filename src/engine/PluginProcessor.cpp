#include "engine/PluginProcessor.h"

#include "online/TonariumLog.h"

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    TonariumLog::initialise();
    TonariumLog::write ("--- Tonarium starting (format: "
                        + juce::String (juce::AudioProcessor::getWrapperTypeDescription (wrapperType))
                        + ") ---");
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    TonariumLog::write ("shutdown: processor destroyed");
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TonariumLog::write ("audio: prepared at " + juce::String (sampleRate, 0) + " Hz, "
                        + juce::String (samplesPerBlock) + " samples per block");
}

void AudioPluginAudioProcessor::releaseResources()
{
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    buffer.clear();
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    if (editorFactory)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}
