#include "engine/audio/StandaloneBridge.h"

#include <juce_data_structures/juce_data_structures.h>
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
        return static_cast<juce::TextButton*> (add (parent, std::make_unique<juce::TextButton> (text)));
    }

    juce::Component root;
    std::vector<std::unique_ptr<juce::Component>> owned; // destroyed before root
};

juce::PropertiesFile::Options settingsOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tonarium";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.millisecondsBeforeSaving = -1; // only explicit saves: the test decides when
    return options;
}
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
    EXPECT_FALSE (first->isVisible());
    EXPECT_TRUE (second->isVisible());

    Tree without;
    auto* other = without.button (&without.root, "options");
    EXPECT_FALSE (TonariumBridge::hideOptionsButtonUnder (&without.root));
    EXPECT_TRUE (other->isVisible());
    EXPECT_FALSE (TonariumBridge::hideOptionsButtonUnder (nullptr));
}

TEST (StandaloneBridge, WritesTheSettingsFileOnlyWhenItChanged)
{
    const auto folder = juce::File::createTempFile ("bridge-settings");
    ASSERT_TRUE (folder.createDirectory());
    juce::PropertiesFile settings (settingsOptions (folder));
    const auto file = settings.getFile();

    settings.setValue ("filterState", "AAAA");
    ASSERT_FALSE (file.exists());
    TonariumBridge::writeSettingsIfChanged (&settings);
    ASSERT_TRUE (file.existsAsFile()) << "a change is written at once";
    EXPECT_FALSE (settings.needsToBeSaved());

    // The same values saved again change nothing, so the file is not rewritten (a removed file
    // stays removed).
    ASSERT_TRUE (file.deleteFile());
    settings.setValue ("filterState", "AAAA");
    TonariumBridge::writeSettingsIfChanged (&settings);
    EXPECT_FALSE (file.exists());

    settings.setValue ("filterState", "BBBB");
    TonariumBridge::writeSettingsIfChanged (&settings);
    ASSERT_TRUE (file.existsAsFile());
    juce::PropertiesFile reread (settingsOptions (folder));
    EXPECT_EQ (reread.getValue ("filterState"), "BBBB");

    juce::PropertySet plain; // not a file: nothing to write, and no shell settings at all
    TonariumBridge::writeSettingsIfChanged (&plain);
    TonariumBridge::writeSettingsIfChanged (nullptr);

    folder.deleteRecursively();
}
