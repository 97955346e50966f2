#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The scanner helper's answer: an XML document whose root `LIST` holds one `PLUGIN` element per
    plug-in type found in the file, empty when none.
*/
namespace ScanReply
{
/** The reply text for the types found, in their order. */
juce::String makeText (const juce::OwnedArray<juce::PluginDescription>& types);

/** Appends every child of the root that reads as a plug-in description; others are skipped. */
void readTypes (const juce::XmlElement& root, juce::OwnedArray<juce::PluginDescription>& result);
} // namespace ScanReply
