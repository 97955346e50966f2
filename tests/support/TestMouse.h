#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event on a component, as JUCE would deliver it, for calling a component's mouse
    handlers directly. Needs the virtual display (the main mouse source). */
inline juce::MouseEvent mouseEventOn (juce::Component& component,
                                      juce::Point<float> position,
                                      juce::ModifierKeys mods,
                                      juce::Point<float> downPosition,
                                      int clicks = 1,
                                      bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             downPosition,
             now,
             clicks,
             dragged };
}
