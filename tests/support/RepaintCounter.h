#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Counts the repaints a component asks for: `repaint` invalidates a cached image first, so a
    probe installed as the component's cached image (which the component then owns) sees them.
    The component must be visible and not empty. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c)
    {
        c.setCachedComponentImage (new Probe (counter));
        *counter = 0; // installing the probe repaints once
    }

    int count() const { return *counter; }

private:
    struct Probe final : juce::CachedComponentImage
    {
        explicit Probe (std::shared_ptr<int> c)
            : seen (std::move (c))
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++*seen, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++*seen, true; }
        void releaseResources() override {}
        std::shared_ptr<int> seen;
    };

    std::shared_ptr<int> counter = std::make_shared<int> (0);
};
