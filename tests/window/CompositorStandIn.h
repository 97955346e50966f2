#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the display look as if a compositing manager ran, as long as it lives: a window of the
    test owns the selection "_NET_WM_CM_S<screen>" such managers hold. The virtual display of the
    tests has none, so without this every desktop window there would be taken as opaque.
    [[ message_thread ]]
*/
class CompositorStandIn
{
public:
    CompositorStandIn();
    ~CompositorStandIn();

private:
    juce::Component owner;
    unsigned long atom = 0;

    JUCE_DECLARE_NON_COPYABLE (CompositorStandIn)
};
