/*
 * Gives access to the UI record that the engine settings carry, and replaces one widget type's
 * defaults in a fresh WidgetDefaults tree.
 */
#include "uisettings/UiSettings.h"

UiSettings& UiSettings::of (Settings& settings)
{
    return settings.carried.as<UiSettings>();
}

const UiSettings& UiSettings::of (const Settings& settings)
{
    return settings.carried.as<UiSettings>();
}

std::unique_ptr<CarriedSettings::Record> UiSettings::clone() const
{
    return std::make_unique<UiSettings> (*this);
}

void CanvasSettings::setWidgetDefaults (const juce::String& type, const juce::XmlElement& settings)
{
    if (! juce::XmlElement::isValidXmlName (type))
        return;

    // A new element each time: copies of the settings may share the old one.
    auto defaults = widgetDefaults != nullptr ? std::make_shared<juce::XmlElement> (*widgetDefaults)
                                              : std::make_shared<juce::XmlElement> ("WidgetDefaults");

    for (auto* child : defaults->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (type))
        {
            // The loop must stop here: its iterator stands on the child just deleted. At most one
            // match is removed.
            defaults->removeChildElement (child, true);
            break;
        }
    }

    auto copy = std::make_unique<juce::XmlElement> (settings);
    // The source may have another tag, such as KeyboardDefaults; the widget type is the tag the
    // next replacement looks for.
    copy->setTagName (type);
    defaults->addChildElement (copy.release());
    widgetDefaults = std::move (defaults);
}
