#include "canvas/CarriedXml.h"

namespace CarriedXml
{
void addMissing (const juce::XmlElement& from, juce::XmlElement& to)
{
    for (int i = 0; i < from.getNumAttributes(); ++i)
        if (const auto name = from.getAttributeName (i); ! to.hasAttribute (name))
            to.setAttribute (name, from.getAttributeValue (i));

    juce::StringArray tagsBefore;
    for (const auto* child : to.getChildIterator())
        tagsBefore.addIfNotAlreadyThere (child->getTagName());

    for (const auto* child : from.getChildIterator())
        if (! tagsBefore.contains (child->getTagName()))
            to.addChildElement (new juce::XmlElement (*child));
}
} // namespace CarriedXml
