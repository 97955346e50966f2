#pragma once

#include "music/MusicState.h"

#include <juce_audio_processors/juce_audio_processors.h>

class AudioPluginAudioProcessor;

/** The window shown until the main window arrives: whether audio flows, and the chord and notes
    being played, named by the music model in the session's key and note-name style. */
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
    std::vector<int> notes;
    MusicState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
