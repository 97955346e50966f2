#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class AudioPluginAudioProcessor;

/** The window shown until the main window arrives: the name and whether audio is flowing. */
class PlaceholderEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit PlaceholderEditor (AudioPluginAudioProcessor&);
    ~PlaceholderEditor() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    AudioPluginAudioProcessor& processor;
    int lastBlocks = 0;
    bool audioFlowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
