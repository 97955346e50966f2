#pragma once

#include "../harmony/HarmonyTestSupport.h"

#include "canvas/SettingsStack.h"
#include "canvas/WidgetCanvas.h"
#include "look/ToggleSwitch.h"
#include "look/fx/Particles.h"
#include "widgets/keyboard/KeyboardWidget.h"

#include <memory>
#include <vector>

/** What the main window gives a keyboard widget: the shared key state and a sustain switch. */
struct KeyboardRig
{
    juce::MidiKeyboardState keys;
    bool sustain = false;
    int sustainSets = 0;

    std::unique_ptr<KeyboardWidget> make()
    {
        return std::make_unique<KeyboardWidget> (
            keys, [this]
            { return sustain; },
            [this] (bool on)
            {
                sustain = on;
                ++sustainSets;
            },
            noMidiHub());
    }

    /** Builds keyboards on this rig and every harmony widget, as the main window's factory does. */
    WidgetCanvas::WidgetFactory factory()
    {
        return [this] (const juce::String& type) -> std::unique_ptr<VizWidget>
        {
            if (type == "keyboard")
                return make();
            return makeHarmonyWidget (type);
        };
    }
};

/** Records the areas a component asks to repaint (its own and its children's, in its
    coordinates): installed as the component's cached image, which sees every invalidation. The
    component must be visible. Removed again by `detach` before painting for real. */
class RepaintLog
{
public:
    explicit RepaintLog (juce::Component& c)
        : component (c)
    {
        c.setCachedComponentImage (new Probe (areas, c));
        areas->clear(); // installing the probe repaints once
    }
    ~RepaintLog() { detach(); }

    void detach()
    {
        if (attached)
            component.setCachedComponentImage (nullptr);
        attached = false;
    }

    const std::vector<juce::Rectangle<int>>& all() const { return *areas; }
    void clear() { areas->clear(); }
    bool empty() const { return areas->empty(); }

    /** True when some recorded area covers the rectangle. */
    bool covered (juce::Rectangle<int> r) const
    {
        for (const auto& a : *areas)
            if (a.contains (r))
                return true;
        return false;
    }

private:
    struct Probe final : juce::CachedComponentImage
    {
        Probe (std::shared_ptr<std::vector<juce::Rectangle<int>>> a, juce::Component& c)
            : seen (std::move (a))
            , owner (c)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return seen->push_back (owner.getLocalBounds()), true; }
        bool invalidate (const juce::Rectangle<int>& r) override { return seen->push_back (r), true; }
        void releaseResources() override {}
        std::shared_ptr<std::vector<juce::Rectangle<int>>> seen;
        juce::Component& owner;
    };

    juce::Component& component;
    bool attached = true;
    std::shared_ptr<std::vector<juce::Rectangle<int>>> areas = std::make_shared<std::vector<juce::Rectangle<int>>>();
};

namespace KeyboardTest
{
/** A layout element carrying the given attributes. */
inline juce::XmlElement element (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    juce::XmlElement e ("Widget");
    for (const auto& [name, value] : attributes)
        e.setAttribute (name, value);
    return e;
}

inline juce::ComboBox& boxOf (SettingsStack& s, int row) { return *dynamic_cast<juce::ComboBox*> (s.getRows()[(size_t) row].control); }
inline juce::Slider& sliderOf (SettingsStack& s, int row) { return *dynamic_cast<juce::Slider*> (s.getRows()[(size_t) row].control); }
inline ToggleSwitch& switchOf (SettingsStack& s, int row) { return *dynamic_cast<ToggleSwitch*> (s.getRows()[(size_t) row].control); }

/** Picks item i of a choice row as the user would (-1 clears the selection). */
inline void choose (SettingsStack& s, int row, int item)
{
    boxOf (s, row).setSelectedId (item + 1, juce::sendNotificationSync);
}

/** Flips a switch row as a click released inside it would. */
inline void flip (SettingsStack& s, int row)
{
    auto& sw = switchOf (s, row);
    const juce::Point<float> p (5.0f, 5.0f);
    sw.mouseUp (mouseEventOn (sw, p, juce::ModifierKeys::leftButtonModifier, p));
}

inline juce::StringArray itemsOf (SettingsStack& s, int row)
{
    juce::StringArray items;
    auto& box = boxOf (s, row);
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

} // namespace KeyboardTest
