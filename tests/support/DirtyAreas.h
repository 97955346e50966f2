#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** The areas a top-level component asks to repaint, kept as its window's repaint manager keeps
    them (and instead of it: the window sees none of them), and painted as that manager paints
    them: each area cleared, then the component painted clipped to all of them at once. A
    descendant's repaint reaches it in its own coordinates, so it sees every repaint below it. */
class DirtyAreas final : public juce::CachedComponentImage
{
public:
    /** Installs itself on `component`, which owns it from then on. */
    static DirtyAreas& install (juce::Component& component)
    {
        auto* areas = new DirtyAreas (component);
        component.setCachedComponentImage (areas);
        return *areas;
    }

    /** The areas dirtied since the last paint or `forget`, in the owner's coordinates. */
    const juce::RectangleList<int>& areas() const { return dirty; }

    /** Paints what was dirtied since the last call into `target` and forgets it; returns the
        number of pixels dirtied, in the owner's coordinates. `scale` is the display's scale
        factor, as a peer on a HiDPI screen paints: `target` then holds scale × the owner's size. */
    juce::int64 paintInto (juce::Image& target, int scale = 1)
    {
        const auto list = std::exchange (dirty, {});
        juce::int64 pixels = 0;
        for (const auto& area : list)
            pixels += (juce::int64) area.getWidth() * area.getHeight();
        if (list.isEmpty())
            return 0;

        juce::RectangleList<int> physical;
        for (const auto& area : list)
            physical.addWithoutMerging (area * scale);
        for (const auto& area : physical)
            target.clear (area);
        juce::LowLevelGraphicsSoftwareRenderer context (target, {}, physical);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        owner.paintEntireComponent (g, true);
        return pixels;
    }

    void forget() { dirty.clear(); }

    // A top-level component paints itself; only its children go through their kept images.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area.getIntersection (owner.getLocalBounds()));
        return false;
    }
    void releaseResources() override {}

private:
    explicit DirtyAreas (juce::Component& component)
        : owner (component)
    {
    }

    juce::Component& owner;
    juce::RectangleList<int> dirty;
};
