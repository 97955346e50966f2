#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class VizWidget;

/** What a widget may ask of the canvas it stands on: its siblings of one type, a widget by uid,
    and a fresh layout after it changed something that moves frames. The canvas implements it
    and outlives every widget on it. [[ message_thread ]]
*/
class CanvasHost
{
public:
    /** A widget of some type on the canvas, with its frame's grid position. */
    struct Sibling
    {
        VizWidget* widget = nullptr;
        juce::String uid;
        float gx = 0.0f, gy = 0.0f;
    };

    virtual ~CanvasHost() = default;

    /** Every widget whose frame has this type id (exact), in z-order from the bottom, the asking
        widget included. */
    virtual std::vector<Sibling> widgetsOfType (const juce::String& type) const = 0;

    /** The first widget in z-order with this uid; null for an empty uid or none. */
    virtual VizWidget* widgetByUid (const juce::String& uid) const = 0;

    /** Recomputes the frame bounds, saves the layout and reports the change. */
    virtual void refreshLayout() = 0;
};
