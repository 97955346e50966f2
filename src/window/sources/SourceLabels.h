#pragma once

#include "engine/instruments/InstrumentCatalogue.h"
#include "window/chrome/DeviceRunning.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The texts of the top bar's source buttons, from what the devices and instruments report. */
namespace SourceLabels
{
/** The MIDI source button: the one listening input's name, "N MIDI in" for several, "MIDI in"
    for none. */
juce::String midiSource (const juce::StringArray& listeningInputNames);

/** The audio output button: the open output's name, or "Audio"; "No audio device" while none
    runs and "JACK server gone" while its server is away, so the button says why nothing sounds. */
juce::String audioOutput (const juce::String& outputName, DeviceRunning running);

/** The instrument button: the chosen pack's display name ("Synth" when it matches none), with
    " …" while a pack loads. */
juce::String instrument (const std::vector<InternalInstrument>& instruments, const juce::String& chosenId, bool loading);

/** The plug-in button: the loaded plug-in's name, or "Select plugin". */
juce::String plugin (bool loaded, const juce::String& name);

/** Sets a button's text only when it differs, so periodic refreshes repaint only on a change.
    Returns whether it changed. */
template <typename ButtonType>
bool setTextIfChanged (ButtonType& button, const juce::String& text)
{
    if (button.getButtonText() == text)
        return false;
    button.setButtonText (text);
    button.repaint();
    return true;
}
} // namespace SourceLabels
