/*
 * Keeps the widget types in a plain vector and finds them by comparing ids one by one; the title
 * lookup, the making of widgets and the duplicate check in `add` share that search.
 */
#include "canvas/WidgetTypeRegistry.h"

#include "canvas/VizWidget.h"

bool WidgetTypeRegistry::add (WidgetType type)
{
    // With a minimum of 2 and a default of 1 the comparison fails, so the defaults need no lower
    // bound of their own.
    const bool sizesHold = type.minW >= 1 && type.minH >= 1 && type.minW <= type.defaultW && type.minH <= type.defaultH;
    if (type.id.isEmpty() || find (type.id) != nullptr || type.make == nullptr || ! sizesHold)
        return false;

    types.push_back (std::move (type));
    return true;
}

const WidgetType* WidgetTypeRegistry::find (const juce::String& id) const
{
    for (const auto& type : types)
        if (type.id == id)
            return &type;

    return nullptr;
}

juce::String WidgetTypeRegistry::titleOf (const juce::String& id) const
{
    const auto* type = find (id);
    return type != nullptr ? type->title : id;
}

std::unique_ptr<VizWidget> WidgetTypeRegistry::make (const juce::String& id, const WidgetContext& context) const
{
    const auto* type = find (id);
    return type != nullptr ? type->make (context) : nullptr;
}

const WidgetTypeRegistry& WidgetTypeRegistry::none()
{
    static const WidgetTypeRegistry empty;
    return empty;
}
