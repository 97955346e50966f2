#pragma once

#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "window/PluginEditor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** Lets the benchmark's windows open as the application's do: JUCE installs its forgiving X error
    handler only inside an application, and without it the first window on a display with no
    window manager aborts in Xlib. Call before the GUI initialiser; returns true. */
inline bool actAsApplication()
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    return true;
}

/** The processor takes the notes in as the audio thread would at the start of a block: the
    released ones first, then the pressed ones, at full strength. */
inline void playNotes (AudioPluginAudioProcessor& processor, const std::vector<int>& down, const std::vector<int>& up)
{
    juce::MidiBuffer midi;
    for (auto note : up)
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    for (auto note : down)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    ProcessorProbe::noteState (processor).firstPass (midi);
    ProcessorProbe::noteState (processor).afterMerge (midi, true, processor.play().keyboardState(), 256);
}

/** The application's main window on screen at the size, its frames left for the benchmark to run
    by hand (runFrame): its own timer stopped and the display's refresh not driving it. */
inline std::unique_ptr<AudioPluginAudioProcessorEditor> openMainWindow (AudioPluginAudioProcessor& processor, int width, int height)
{
    auto editor = std::make_unique<AudioPluginAudioProcessorEditor> (processor, processor);
    editor->stopTimer();
    editor->detachFromDisplay();
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->setSize (width, height);
    return editor;
}
