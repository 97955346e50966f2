/*
 * Turns device and instrument state into short button texts through functions that keep no state
 * and fall back to a fixed word when there is nothing to name.
 */
#include "window/sources/SourceLabels.h"

namespace SourceLabels
{
juce::String midiSource (const juce::StringArray& listeningInputNames)
{
    if (listeningInputNames.size() == 1)
        return listeningInputNames[0];
    if (listeningInputNames.size() > 1)
        return juce::String (listeningInputNames.size()) + " MIDI in";
    return "MIDI in";
}

juce::String audioOutput (const juce::String& outputName, DeviceRunning running)
{
    // The running state is tested ahead of the name, so a name passed along with a stopped device
    // does not hide the reason for the silence.
    if (running == DeviceRunning::no)
        return "No audio device";
    if (running == DeviceRunning::serverAway)
        return "JACK server gone";
    return outputName.isNotEmpty() ? outputName : juce::String ("Audio");
}

juce::String instrument (const std::vector<InternalInstrument>& instruments, const juce::String& chosenId, bool loading)
{
    juce::String text ("Synth");

    for (const auto& candidate : instruments)
    {
        if (candidate.id == chosenId)
        {
            text = candidate.name;
            break;
        }
    }

    // 0x2026 is the Unicode ellipsis: a pack named 'Piano' reads 'Piano …' while it loads.
    if (loading)
        text << " " << juce::String::charToString ((juce::juce_wchar) 0x2026);

    return text;
}

juce::String plugin (bool loaded, const juce::String& name)
{
    return loaded ? name : juce::String ("Select plugin");
}
} // namespace SourceLabels
