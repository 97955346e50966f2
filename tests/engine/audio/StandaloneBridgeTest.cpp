/*
 * Checks how the options button of a JUCE standalone window is found and hidden, using small
 * component trees built in memory. Each tree owns its components while the parent links give the
 * search its child order. The search returns the first descendant button with the exact text, or
 * null, and hiding acts on that one result and reports whether there was one.
 */
#include "engine/audio/StandaloneBridge.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** A component tree built from a compact description: each node is a plain component or a text
    button with the given text, with its children in order. */
struct Tree
{
    // The parent must not be null. JUCE's addAndMakeVisible takes no ownership, so the child is
    // kept in owned; the returned pointer stays valid as that vector grows, because only the
    // unique_ptrs move.
    juce::Component* add (juce::Component* parent, std::unique_ptr<juce::Component> child)
    {
        auto* raw = child.get();
        parent->addAndMakeVisible (raw);
        owned.push_back (std::move (child));
        return raw;
    }

    juce::Component* box (juce::Component* parent) { return add (parent, std::make_unique<juce::Component>()); }

    juce::TextButton* button (juce::Component* parent, const juce::String& text)
    {
        // The downcast holds because add returns the very pointer made here.
        return static_cast<juce::TextButton*> (add (parent, std::make_unique<juce::TextButton> (text)));
    }

    juce::Component root;
    std::vector<std::unique_ptr<juce::Component>> owned; // destroyed before root
};

} // namespace

TEST (StandaloneBridge, HooksStayNullOutsideTheStandaloneApplication)
{
    EXPECT_EQ (TonariumBridge::getAudioDeviceManager, nullptr);
    EXPECT_EQ (TonariumBridge::hideStockOptionsButton, nullptr);
    EXPECT_EQ (TonariumBridge::flushStandaloneState, nullptr);
}

TEST (StandaloneBridge, FindsOnlyAButtonReadingExactlyOptions)
{
    struct Case
    {
        const char* text;
        bool found;
    };
    const Case cases[] { { "Options", true }, { "options", false }, { "OPTIONS", false }, { "Options...", false }, { " Options", false }, { "", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Tree tree;
        // The box puts the button two levels below the root, so looking at direct children alone
        // would miss it.
        auto* button = tree.button (tree.box (&tree.root), c.text);
        EXPECT_EQ (TonariumBridge::findStockOptionsButton (&tree.root), c.found ? button : nullptr);
    }
}

TEST (StandaloneBridge, SearchesDepthFirstInChildOrderAndNeverTestsTheRoot)
{
    Tree tree;
    // root ─ a ─ b ─ c ─ "Options" (deep, but under the first child)
    //      └ "Options" (shallow, but a later child)
    auto* deep = tree.box (tree.box (tree.box (&tree.root)));
    tree.button (deep, "Cancel");
    auto* nested = tree.button (deep, "Options");
    // A breadth-first search would return this button, at depth one, before the nested one at
    // depth four.
    auto* shallow = tree.button (&tree.root, "Options");

    EXPECT_EQ (TonariumBridge::findStockOptionsButton (&tree.root), nested);
    EXPECT_EQ (TonariumBridge::findStockOptionsButton (shallow), nullptr) << "the root itself is not a match";
    EXPECT_EQ (TonariumBridge::findStockOptionsButton (nullptr), nullptr);

    juce::Component empty;
    EXPECT_EQ (TonariumBridge::findStockOptionsButton (&empty), nullptr);
}

TEST (StandaloneBridge, HidesTheFirstOptionsButtonOnly)
{
    Tree tree;
    auto* first = tree.button (tree.box (&tree.root), "Options");
    auto* second = tree.button (&tree.root, "Options");

    EXPECT_TRUE (TonariumBridge::hideOptionsButtonUnder (&tree.root));
    // isVisible reads the component's own flag, so no window has to be on screen.
    EXPECT_FALSE (first->isVisible());
    EXPECT_TRUE (second->isVisible());

    Tree without;
    // Differs only in case, so nothing may be hidden and the result is false.
    auto* other = without.button (&without.root, "options");
    EXPECT_FALSE (TonariumBridge::hideOptionsButtonUnder (&without.root));
    EXPECT_TRUE (other->isVisible());
    EXPECT_FALSE (TonariumBridge::hideOptionsButtonUnder (nullptr));
}
