/*
 * Labels devices in input order, one label per name, so indices still match.
 */
#include "platform/CameraCapture.h"

juce::StringArray CameraCapture::displayNames (const juce::StringArray& deviceNames)
{
    juce::StringArray named;
    for (const auto& name : deviceNames)
        named.add (name.isEmpty() ? juce::String ("Camera") : name);

    juce::StringArray shown;
    for (int i = 0; i < named.size(); ++i)
    {
        // Counted in named, not shown, so three empty names give Camera, Camera (2), Camera (3).
        int earlier = 0;
        for (int j = 0; j < i; ++j)
            earlier += named[j] == named[i] ? 1 : 0;
        shown.add (earlier > 0 ? named[i] + " (" + juce::String (earlier + 1) + ")" : named[i]);
    }
    return shown;
}
