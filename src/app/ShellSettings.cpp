#include "app/ShellSettings.h"

#include "base/SafeXml.h"
#include "base/SavedFile.h"
#include "base/TonariumLog.h"

#include <map>

namespace
{
// The names JUCE's properties files use, which every earlier release wrote.
constexpr auto kFileTag = "PROPERTIES";
constexpr auto kValueTag = "VALUE";
constexpr auto kNameAttribute = "name";
constexpr auto kValueAttribute = "val";
} // namespace

ShellSettings::ShellSettings (const juce::File& settingsFile)
    : juce::PropertySet (false)
    , file (settingsFile)
{
    read();
}

void ShellSettings::read()
{
    const auto found = SavedFile::readXml (file, kFileTag, kMaxFileBytes);

    if (found.isFolder)
    {
        writable = false;
        TonariumLog::write ("settings: " + file.getFullPathName() + " is a folder, not a settings file; left as it is, and settings are not saved");
        return;
    }

    if (found.root == nullptr)
    {
        if (found.problem.isNotEmpty())
            writable = SavedFile::keepAside (file, found.problem, "settings", "started with default settings");

        return;
    }

    // Gathered in a map, as adding to the property set one by one takes time that grows with the
    // square of the count. A key given twice keeps its last value, as JUCE's reader did.
    std::map<juce::String, juce::String> values;

    for (const auto* element : found.root->getChildWithTagNameIterator (kValueTag))
    {
        const auto name = element->getStringAttribute (kNameAttribute);

        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        values.insert_or_assign (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : element->getStringAttribute (kValueAttribute));
    }

    getAllProperties().addMap (values);
}

bool ShellSettings::needsToBeSaved() const
{
    const juce::ScopedLock lock (getLock());
    return changed;
}

bool ShellSettings::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());

    if (! changed)
        return true;

    if (! writable)
        return false;

    juce::XmlElement document (kFileTag);
    const auto& properties = getAllProperties();

    // Built from the last key to the first, as appending walks the whole list of children each time.
    for (int i = properties.size(); --i >= 0;)
    {
        auto* element = new juce::XmlElement (kValueTag);
        document.prependChildElement (element);
        const auto& value = properties.getAllValues()[i];
        element->setAttribute (kNameAttribute, properties.getAllKeys()[i]);

        // A value that is XML is stored as the element's child, as JUCE stores it: only XML the
        // guarded reader accepts at its depth in the file, so that the file always reads back.
        const auto depth = SafeXml::nestingDepth (value);

        if (auto xml = depth.has_value() && *depth <= SafeXml::kMaxDepth - 2 ? SafeXml::parse (value) : nullptr)
            element->addChildElement (xml.release());
        else
            element->setAttribute (kValueAttribute, value);
    }

    if (! file.getParentDirectory().createDirectory())
        return false;

    if (! SavedFile::writeText (file, document.toString(), "settings"))
        return false;

    changed = false;
    return true;
}

void ShellSettings::propertyChanged()
{
    changed = true;
}
