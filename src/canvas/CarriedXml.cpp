#include "canvas/CarriedXml.h"

#include <unordered_set>

namespace
{
struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return text.hash(); }
};

using NameSet = std::unordered_set<juce::String, StringHash>;

/** Writes the text as a double-quoted XML attribute value that JUCE's parser reads back as it was. */
void writeAttributeValue (juce::MemoryOutputStream& out, const juce::String& value)
{
    for (auto c = value.getCharPointer(); ! c.isEmpty();)
    {
        switch (const auto character = c.getAndAdvance())
        {
            case '&':
                out << "&amp;";
                break;
            case '"':
                out << "&quot;";
                break;
            case '<':
                out << "&lt;";
                break;
            case '>':
                out << "&gt;";
                break;
            default: // line ends and tabs too, which JUCE's parser keeps as they are
                out.appendUTF8Char (character);
                break;
        }
    }
}
} // namespace

namespace CarriedXml
{
std::vector<Attribute> attributesOf (const juce::XmlElement& element)
{
    // The head of the list is found at once, so the attributes are taken off the head of a copy.
    juce::XmlElement rest (element);
    rest.deleteAllChildElements();

    std::vector<Attribute> attributes;
    NameSet names;

    for (;;)
    {
        const auto& first = rest.getAttributeName (0);

        if (first.isEmpty())
            break;

        const juce::Identifier name (first);

        if (names.insert (first).second)
            attributes.emplace_back (name, rest.getAttributeValue (0));

        rest.removeAttribute (name);
    }

    return attributes;
}

void setAttributes (juce::XmlElement& element, const std::vector<Attribute>& attributes)
{
    // JUCE's parser appends each attribute it reads at a tail it keeps, so the list is built
    // by having it read them.
    juce::MemoryOutputStream text;
    text << "<a";

    for (const auto& [name, value] : attributes)
    {
        text << ' ' << name.toString() << "=\"";
        writeAttributeValue (text, value);
        text << '"';
    }

    text << "/>";

    juce::XmlDocument document (text.toString());
    auto built = document.getDocumentElement();

    // Every name was read by that parser or given by the code, and every value is escaped.
    jassert (built != nullptr && document.getLastParseError().isEmpty());
    if (built == nullptr)
        return;

    built->setTagName (element.getTagName());

    // The children move over, the first taken off the head each time and put back in reverse.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    while (auto* first = element.getFirstChildElement())
    {
        element.removeChildElement (first, false);
        children.emplace_back (first);
    }

    for (auto child = children.rbegin(); child != children.rend(); ++child)
        built->prependChildElement (child->release());

    // Copying keeps `element` where it stands among its siblings, which moving would not.
    element = *built;
}

void appendCopies (juce::XmlElement& parent, const std::vector<const juce::XmlElement*>& children)
{
    if (children.empty())
        return;

    // Adding at the end walks the list, and prepending does not: the children there are taken
    // off the head, then everything goes back in from the far end.
    std::vector<std::unique_ptr<juce::XmlElement>> own;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        own.emplace_back (first);
    }

    std::vector<std::unique_ptr<juce::XmlElement>> copies;
    copies.reserve (children.size());
    for (const auto* child : children)
        copies.push_back (std::make_unique<juce::XmlElement> (*child));

    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
        parent.prependChildElement (copy->release());

    for (auto child = own.rbegin(); child != own.rend(); ++child)
        parent.prependChildElement (child->release());
}

void addMissing (const juce::XmlElement& from, juce::XmlElement& to)
{
    auto attributes = attributesOf (to);
    const auto held = attributes.size();
    NameSet names;

    for (const auto& attribute : attributes)
        names.insert (attribute.first.toString());

    for (auto& attribute : attributesOf (from))
        if (names.insert (attribute.first.toString()).second)
            attributes.push_back (std::move (attribute));

    if (attributes.size() > held)
        setAttributes (to, attributes);

    NameSet tagsBefore;
    for (const auto* child : to.getChildIterator())
        tagsBefore.insert (child->getTagName());

    std::vector<const juce::XmlElement*> missing;
    for (const auto* child : from.getChildIterator())
        if (! tagsBefore.contains (child->getTagName()))
            missing.push_back (child);

    appendCopies (to, missing);
}
} // namespace CarriedXml
