#pragma once

#include "look/LookContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for the canvas in widget tests: a parent that hands its own look context down to
    the components placed in it, so a test sets the values it needs without touching anything
    shared. */
class LookContextParent final : public juce::Component,
                                public LookContext::Provider
{
public:
    LookContextParent() = default;

    /** Places the component inside, keeping its size and visibility. */
    explicit LookContextParent (juce::Component& child) { addChildComponent (child); }

    const LookContext& providedLookContext() const override { return context; }

    LookContext context;
};
