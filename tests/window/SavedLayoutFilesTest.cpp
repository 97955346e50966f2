#include "EditorTestSupport.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "support/ScopedWrapperType.h"
#include "support/TestPaths.h"
#include "window/PluginEditor.h"

// Working layouts as the standalone application saved them: each of the built-in layouts opened
// over a session that changed every setting, then saved. Opening such a file and saving it again
// must give the same bytes, whatever shape the window's code takes; a file saved by an older
// build then opens exactly as it was left.
//
// Where a widget that stood in for a type not yet built is replaced by the real one, that widget
// saves its own settings: the file then saves as saved-<name>.resaved.xml, which differs from the
// file it was opened from in that widget's element alone.
//
// TONARIUM_WRITE_SAVED_LAYOUTS=1 writes the fixtures anew from the built-in layouts: only for a
// deliberate change of the layout format.

namespace
{
const char* const kSavedLayouts[] = { "WideLayout", "MeterLayout", "MobileLayout", "TeachingLayout" };

juce::File savedLayoutFixture (const juce::String& name)
{
    return TestPaths::sourceFolder().getChildFile ("tests/window/fixtures/saved-" + name + ".xml");
}

/** What the file saves as: itself, unless a real widget replaced a stand-in in it. */
juce::File resavedLayoutFixture (const juce::String& name)
{
    const auto resaved = TestPaths::sourceFolder().getChildFile ("tests/window/fixtures/saved-" + name + ".resaved.xml");
    return resaved.existsAsFile() ? resaved : savedLayoutFixture (name);
}

/** The session that changed every setting, as the host hands it over: magic, length, text, zero. */
juce::MemoryBlock everySettingChanged()
{
    const auto text = TestPaths::sourceFolder().getChildFile ("tests/engine/fixtures/session-golden.xml").loadFileAsString().trimEnd();
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Opens the standalone window over the working layout file and lets it save that file again. */
void openAndSave()
{
    const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    const auto session = everySettingChanged();
    processor.setStateInformation (session.getData(), (int) session.getSize());

    AudioPluginAudioProcessorEditor editor (processor, processor);
    WidgetCanvas::layoutFile().deleteFile();
    editor.frame().scheduleLayoutSave(); // carried out as the window closes
}

class SavedLayoutFilesTest : public EditorTest
{
};
} // namespace

TEST_F (SavedLayoutFilesTest, ASavedLayoutOpensAndSavesByteForByte)
{
    const bool rewrite = juce::SystemStats::getEnvironmentVariable ("TONARIUM_WRITE_SAVED_LAYOUTS", {}).isNotEmpty();

    for (const auto* name : kSavedLayouts)
    {
        SCOPED_TRACE (name);
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();

        const auto fixture = savedLayoutFixture (name);
        const auto source = rewrite ? TestPaths::sourceFolder().getChildFile ("resources/layouts/" + juce::String (name) + ".xml") : fixture;
        ASSERT_TRUE (source.existsAsFile());
        ASSERT_TRUE (source.copyFileTo (WidgetCanvas::layoutFile()));

        openAndSave();
        ASSERT_TRUE (WidgetCanvas::layoutFile().existsAsFile()) << "the window did not save the layout";

        if (rewrite)
        {
            ASSERT_TRUE (WidgetCanvas::layoutFile().copyFileTo (fixture));
            continue;
        }

        juce::MemoryBlock expected, saved;
        ASSERT_TRUE (resavedLayoutFixture (name).loadFileAsData (expected));
        ASSERT_TRUE (WidgetCanvas::layoutFile().loadFileAsData (saved));
        EXPECT_TRUE (saved == expected) << WidgetCanvas::layoutFile().loadFileAsString();
    }
}

TEST_F (SavedLayoutFilesTest, AResavedFixtureDiffersOnlyInTheWidgetsThatReplacedStandIns)
{
    // Guards the resaved files: outside the replaced widgets' elements they must keep every
    // element and attribute of the file they were opened from.
    const juce::StringArray replacedTypes { "musicStaff", "spectrum", "spectrogram" };
    for (const auto* name : kSavedLayouts)
    {
        SCOPED_TRACE (name);
        const auto resavedFile = resavedLayoutFixture (name);
        if (resavedFile == savedLayoutFixture (name))
            continue;

        const auto original = juce::parseXML (savedLayoutFixture (name));
        const auto resaved = juce::parseXML (resavedFile);
        ASSERT_NE (original, nullptr);
        ASSERT_NE (resaved, nullptr);

        for (int i = 0; i < original->getNumAttributes(); ++i)
            EXPECT_EQ (resaved->getStringAttribute (original->getAttributeName (i)), original->getAttributeValue (i));

        ASSERT_EQ (original->getNumChildElements(), resaved->getNumChildElements());
        for (int i = 0; i < original->getNumChildElements(); ++i)
        {
            const auto* before = original->getChildElement (i);
            const auto* after = resaved->getChildElement (i);
            if (replacedTypes.contains (before->getStringAttribute ("type")))
            {
                EXPECT_EQ (after->getStringAttribute ("uid"), before->getStringAttribute ("uid")) << "the same widget, in the same place";
                continue;
            }
            EXPECT_TRUE (before->isEquivalentTo (after, false)) << before->toString();
        }
    }
}

TEST_F (SavedLayoutFilesTest, TheFixturesCarryTheWindowsOwnState)
{
    // Guards the fixtures themselves: a file without the window's attributes or the sources'
    // gains would let the byte comparison above pass over exactly what the window writes.
    for (const auto* name : kSavedLayouts)
    {
        SCOPED_TRACE (name);
        const auto xml = juce::parseXML (savedLayoutFixture (name));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("TonariumLayout"));
        EXPECT_NE (xml->getChildByName ("Audio"), nullptr);
        EXPECT_NE (xml->getChildByName ("Widget"), nullptr);
        EXPECT_TRUE (xml->hasAttribute ("themeMode"));
    }
}
