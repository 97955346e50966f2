/*
 * Tests the interface settings that travel inside the engine's Settings and are reached through
 * UiSettings::of. They have to start with known values, be copied along with the Settings that
 * hold them, and be stored at fixed places among the engine's own rows and child elements. The
 * order tests look at the shared table and at written preferences, so they need the interface rows
 * to be registered before they run.
 */
#include "uisettings/UiSettings.h"

#include "engine/PluginProcessor.h"
#include "engine/settings/PrefsElement.h"
#include "engine/settings/SettingsTable.h"

#include <gtest/gtest.h>

// Goes through a whole processor instead of a bare Settings, so a value changed while the
// processor is set up would be noticed.
TEST (UiSettings, ProcessorStartsWithTheInitialValues)
{
    AudioPluginAudioProcessor processor;
    const auto& ui = UiSettings::of (processor.prefs().values());

    EXPECT_EQ (ui.look.accentColour, 0xffff5b5bu);
    EXPECT_FLOAT_EQ (ui.canvas.canvasBgDim, 0.35f);
    EXPECT_EQ (ui.look.vizColorMap, -1);
    EXPECT_EQ (ui.canvas.editGridPx, 24);
    for (bool item : ui.window.statusBarItem)
        EXPECT_TRUE (item);
    EXPECT_TRUE (ui.chords.chordDefinitions.empty());
    // With no widget defaults set there is no element at all, so code that reads them has to check
    // for null first.
    EXPECT_EQ (ui.canvas.widgetDefaults, nullptr);
}

// The child is named after the type passed in, not after the element's own tag. Setting keyboard,
// pianoRoll and then Keyboard leaves two children: the first entry is removed and its successor
// goes to the end with the new spelling.
TEST (UiSettings, WidgetDefaultsReplaceTheSameTypeAndGoLast)
{
    CanvasSettings canvas;

    juce::XmlElement first ("anything");
    first.setAttribute ("kbRange", "49");
    canvas.setWidgetDefaults ("keyboard", first);

    juce::XmlElement roll ("anything");
    roll.setAttribute ("rollZoom", "2");
    canvas.setWidgetDefaults ("pianoRoll", roll);

    juce::XmlElement second ("other");
    second.setAttribute ("kbRange", "88");
    canvas.setWidgetDefaults ("Keyboard", second); // same type, other case

    ASSERT_NE (canvas.widgetDefaults, nullptr);
    EXPECT_EQ (canvas.widgetDefaults->getTagName(), juce::String ("WidgetDefaults"));
    ASSERT_EQ (canvas.widgetDefaults->getNumChildElements(), 2);
    EXPECT_EQ (canvas.widgetDefaults->getChildElement (0)->getTagName(), juce::String ("pianoRoll"));
    EXPECT_EQ (canvas.widgetDefaults->getChildElement (1)->getTagName(), juce::String ("Keyboard"));
    EXPECT_EQ (canvas.widgetDefaults->getChildElement (1)->getStringAttribute ("kbRange"), juce::String ("88"));
    EXPECT_EQ (second.getTagName(), juce::String ("other")); // the caller's element is copied
}

// Covers copy construction and assignment, which are separate operations and could each end up
// sharing the record.
TEST (UiSettings, ACopyOfTheSettingsIsASnapshot)
{
    Settings original;
    UiSettings::of (original).look.globalFont = "Plex";

    Settings copy = original;
    UiSettings::of (original).look.globalFont = "Mono";
    EXPECT_EQ (UiSettings::of (copy).look.globalFont, juce::String ("Plex"));

    // The target already has a record of its own holding Plex, and assignment has to replace that
    // with the original's.
    copy = original;
    EXPECT_EQ (UiSettings::of (copy).look.globalFont, juce::String ("Mono"));

    // Settings whose record was never made read as the defaults, and copy as the defaults.
    const Settings untouched;
    const Settings copyOfUntouched = untouched;
    EXPECT_EQ (UiSettings::of (copyOfUntouched).canvas.editGridPx, UiSettings().canvas.editGridPx);
}

TEST (UiSettings, RowsSitAtTheirPlacesAmongTheEngineRows)
{
    // The attribute order of both files: each group of these settings follows its engine row.
    const std::pair<const char*, const char*> cases[] {
        { "hardwareMidiOutName", "themeMode" },
        { "chordFirstDetected", "globalFont" },
        { "audioOutputBuffer", "vizColorMap" },
        { "syphonAlphaMode", "copyRecordingToClipboard" },
        { "captureSyncMs", "recordFormat" },
    };

    // Only the direct neighbour is checked: the first row of each group must come right after its
    // engine row.
    const auto& rows = SettingsTable::rows();
    for (const auto& [anchor, carried] : cases)
    {
        // Named copies, because a lambda cannot capture a structured binding before C++20.
        const juce::String engineKey (anchor), firstCarried (carried);
        SCOPED_TRACE (engineKey);
        const auto at = std::find_if (rows.begin(), rows.end(), [&] (const auto& row)
                                      { return row.key == engineKey; });
        ASSERT_NE (at, rows.end());
        // If the engine row were the last one, the next position would be the end, which must not
        // be dereferenced.
        ASSERT_NE (at + 1, rows.end());
        EXPECT_EQ ((at + 1)->key, juce::String (firstCarried));
    }
}

// Puts one entry into each of three lists and checks the order of the child elements, then reads
// them back to see that the interface's own two survive.
TEST (UiSettings, PrefsElementsFollowTheEngineElements)
{
    Settings settings;
    settings.midi.silentMidiInputs.add ({ "Pads", "pads-1" });
    auto& ui = UiSettings::of (settings);
    ui.canvas.setWidgetDefaults ("keyboard", juce::XmlElement ("x"));
    ui.look.gradients.push_back ({ "g1", "Dawn", { { 0.0f, 0xff000000 }, { 1.0f, 0xffffffff } } });

    const auto prefs = PrefsElement::write (settings);
    juce::StringArray tags;
    for (auto* child : prefs->getChildIterator())
        tags.add (child->getTagName());
    EXPECT_EQ (tags.joinIntoString (","), juce::String ("silentMidiInputs,WidgetDefaults,Gradients"));

    Settings read;
    PrefsElement::read (*prefs, read);
    const auto& back = UiSettings::of (read);
    ASSERT_NE (back.canvas.widgetDefaults, nullptr);
    // The false makes the order of attributes count, so the element has to come back exactly as it
    // was set.
    EXPECT_TRUE (back.canvas.widgetDefaults->isEquivalentTo (ui.canvas.widgetDefaults.get(), false));
    ASSERT_EQ (back.look.gradients.size(), 1u);
    EXPECT_EQ (back.look.gradients[0].name, juce::String ("Dawn"));
}
