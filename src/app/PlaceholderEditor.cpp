#include "app/PlaceholderEditor.h"

#include "engine/PluginProcessor.h"

PlaceholderEditor::PlaceholderEditor (AudioPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (960, 600);
    startTimerHz (4);
}

PlaceholderEditor::~PlaceholderEditor()
{
    stopTimer();
}

void PlaceholderEditor::timerCallback()
{
    const auto blocks = processor.blocksProcessed.load (std::memory_order_relaxed);
    const bool flowing = blocks != lastBlocks;
    lastBlocks = blocks;

    if (flowing != audioFlowing)
    {
        audioFlowing = flowing;
        repaint();
    }
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    auto area = getLocalBounds().reduced (24);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    g.drawText ("Tonarium", area.removeFromTop (60), juce::Justification::centredLeft);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (18.0f));
    g.drawText (audioFlowing ? "Audio is running." : "No audio device is running.",
                area.removeFromTop (30), juce::Justification::centredLeft);
}
