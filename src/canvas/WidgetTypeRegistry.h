#pragma once

#include "canvas/WidgetType.h"

#include <memory>
#include <vector>

/** The widget types a canvas can hold, in catalogue order: what turns a layout's type id into a
    widget, a frame's title and minimum size, and the palette's tiles. Filled once at start-up
    from the widgets' own descriptions; read-only after that. [[ message_thread ]]
*/
class WidgetTypeRegistry
{
public:
    WidgetTypeRegistry() = default;

    /** Appends a type. Refuses (false, nothing added) an empty id, an id already present, a type
        without a factory, and sizes below one cell or minimums above the defaults. */
    bool add (WidgetType type);

    /** Every type, in the order added. */
    const std::vector<WidgetType>& all() const { return types; }

    /** The type whose id equals `id` exactly (case-sensitive), or null. The pointer stays valid
        until the next `add`. */
    const WidgetType* find (const juce::String& id) const;

    /** The type's title, or the id itself for a type not registered. */
    juce::String titleOf (const juce::String& id) const;

    /** A new widget of the type, or null for an id not registered. */
    std::unique_ptr<VizWidget> make (const juce::String& id, const WidgetContext& context) const;

    /** A registry without types, for canvases that make their own widgets. */
    static const WidgetTypeRegistry& none();

private:
    std::vector<WidgetType> types;

    // The registries live until static destruction, after JUCE's leak counters are gone.
    JUCE_DECLARE_NON_COPYABLE (WidgetTypeRegistry)
};
