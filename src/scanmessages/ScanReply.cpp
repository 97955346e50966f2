/*
 * Carries plug-in descriptions as XML text: makeText writes them with JUCE's createXml, and
 * readTypes rebuilds them with its counterpart loadFromXml.
 */
#include "scanmessages/ScanReply.h"

namespace ScanReply
{
juce::String makeText (const juce::OwnedArray<juce::PluginDescription>& types)
{
    juce::XmlElement list ("LIST");

    // The list element takes over each child and deletes it.
    for (const auto* type : types)
        list.addChildElement (type->createXml().release());

    return list.toString();
}

void readTypes (const juce::XmlElement& root, juce::OwnedArray<juce::PluginDescription>& result)
{
    for (const auto* child : root.getChildIterator())
    {
        auto type = std::make_unique<juce::PluginDescription>();

        // A description that fails to load stays with the unique_ptr, which deletes it.
        if (type->loadFromXml (*child))
            result.add (type.release());
    }
}
} // namespace ScanReply
