#include "platform/video/WindowChanges.h"

#include <algorithm>

/** The window's cached-image hook: records every repaint for each watch and paints nothing
    itself. */
class WindowChanges::Hook final : public juce::CachedComponentImage
{
public:
    explicit Hook (juce::Component& c)
        : window (c)
    {
    }

    ~Hook() override
    {
        for (auto* watch : watches)
            watch->hook = nullptr;
    }

    // Never called for a top-level window: its peer paints it through paintEntireComponent.
    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        for (auto* watch : watches)
            watch->everything = true;
        return true; // the repaint goes on as without the hook
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        for (auto* watch : watches)
        {
            if (watch->everything)
                continue;
            watch->areas.add (area);
            // Past a few dozen pieces one rectangle round them paints about as much, for less work.
            if (watch->areas.getNumRectangles() > kMostAreas)
                watch->areas = juce::RectangleList<int> (watch->areas.getBounds());
        }
        return true;
    }

    void releaseResources() override {}

    static constexpr int kMostAreas = 48;

    juce::Component& window;
    std::vector<WindowChanges*> watches;
};

WindowChanges::WindowChanges (juce::Component& window)
{
    auto* existing = window.getCachedComponentImage();
    auto* shared = dynamic_cast<Hook*> (existing);
    if (shared == nullptr && existing == nullptr)
    {
        shared = new Hook (window);
        window.setCachedComponentImage (shared); // the window owns it from here
    }
    if (shared != nullptr)
    {
        shared->watches.push_back (this);
        hook = shared;
    }
}

WindowChanges::~WindowChanges()
{
    if (hook == nullptr)
        return;
    auto& watches = hook->watches;
    watches.erase (std::remove (watches.begin(), watches.end(), this), watches.end());
    if (watches.empty())
        hook->window.setCachedComponentImage (nullptr); // deletes the hook
}

WindowChanges::Taken WindowChanges::take()
{
    Taken taken { everything || hook == nullptr, std::move (areas) };
    everything = false;
    areas.clear();
    if (taken.everything)
        taken.areas.clear();
    return taken;
}
