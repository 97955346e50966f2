/*
 * Tells focus moved by Tab from focus moved otherwise, and outlines the control only in the first
 * case. The traverser raises a flag when it is asked for the next or previous control; the focus
 * change that follows uses the flag up and either marks the control or clears the mark. While a
 * control is marked, listeners on it and its parents recompute the outline's place.
 */
#include "look/KeyboardFocusMark.h"

#include "look/LookContext.h"

#include <utility>

/** JUCE's keyboard order; asking it for the next or previous control is what Tab does. */
class KeyboardFocusMark::Traverser final : public juce::ComponentTraverser
{
public:
    explicit Traverser (KeyboardFocusMark& owner)
        : mark (&owner)
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override { return order.getDefaultComponent (parent); }
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override { return order.getAllComponents (parent); }

    juce::Component* getNextComponent (juce::Component* current) override
    {
        tabbing();
        return order.getNextComponent (current);
    }

    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        tabbing();
        return order.getPreviousComponent (current);
    }

private:
    void tabbing()
    {
        // The reference is weak because the caller of makeTraverser owns the traverser and may
        // keep it longer than the mark lives.
        if (auto* owner = mark.get())
            owner->tabbed = true;
    }

    juce::KeyboardFocusTraverser order;
    juce::WeakReference<KeyboardFocusMark> mark;
};

KeyboardFocusMark::KeyboardFocusMark (juce::Component& rootToMark)
    : root (rootToMark)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    root.addChildComponent (this);
    root.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusMark::~KeyboardFocusMark()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeMouseListener (this);
    watch (false);
    root.removeChildComponent (this);
}

std::unique_ptr<juce::ComponentTraverser> KeyboardFocusMark::makeTraverser()
{
    return std::make_unique<Traverser> (*this);
}

void KeyboardFocusMark::globalFocusChanged (juce::Component* focused)
{
    // Reading the flag also resets it, so one Tab accounts for one focus change and a later change
    // by other means clears the mark.
    const bool byTab = std::exchange (tabbed, false);
    if (byTab && focused != nullptr && focused != this && root.isParentOf (focused))
        mark (focused);
    else
        clear();
}

void KeyboardFocusMark::mark (juce::Component* control)
{
    watch (false);
    target = control;
    watch (true);
    follow();
}

void KeyboardFocusMark::clear()
{
    watch (false);
    target = nullptr;
    setVisible (false);
}

void KeyboardFocusMark::watch (bool on)
{
    for (auto& c : watched)
        if (c != nullptr)
            c->removeComponentListener (this);
    watched.clear();
    if (! on)
        return;
    // The parents are watched too: when a viewport scrolls, its content moves while the control
    // keeps its position inside its own parent, so the control alone would report nothing.
    for (auto* c = target.getComponent(); c != nullptr && c != &root; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        watched.emplace_back (c);
    }
}

void KeyboardFocusMark::follow()
{
    auto* control = target.getComponent();
    if (control == nullptr || ! control->isShowing())
    {
        setVisible (false);
        return;
    }

    // What of the control its parents show, in the root's coordinates.
    auto shown = control->getLocalBounds();
    auto* c = control;
    // Each turn clips to one component, then shifts into its parent's coordinates. A control 100
    // wide at x = -30 becomes -30 to 70, and its parent's bounds then cut that to 0 to 70. Ending
    // anywhere but at the root means the control is no longer inside it.
    for (; c != nullptr && c != &root; c = c->getParentComponent())
    {
        shown = shown.getIntersection (c->getLocalBounds());
        shown += c->getPosition();
    }
    if (c != &root || shown.isEmpty())
    {
        setVisible (false);
        return;
    }

    // Kept unclipped, so where a parent hides part of the control the outline is cut off there
    // instead of closing around the visible part.
    const auto whole = root.getLocalArea (control, control->getLocalBounds());
    const auto area = shown.expanded (kOutset).getIntersection (root.getLocalBounds());
    setBounds (area);
    controlArea = whole - area.getPosition();
    setVisible (true);
    toFront (false);
    repaint();
}

void KeyboardFocusMark::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (LookContext::of (root).theme().accent));
    // The stroke is centred on its path, so half the thickness is taken off the outset: the path
    // lies 2 pixels out and the stroke covers 1 to 3, just reaching the edge of the component.
    const auto outline = controlArea.toFloat().expanded ((float) kOutset - kThickness * 0.5f);
    g.drawRoundedRectangle (outline, 5.0f, kThickness);
}
