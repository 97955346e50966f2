/*
 * Runs the application preferences through a real AudioPluginAudioProcessor and checks what ends
 * up in memory, in the XML and on disk. Constructing a processor reads the preferences file or
 * creates it, so tests that need file content write it first. Other tests hand an XML element
 * straight to apply() and look at values() or createXml(). The fixture clears the preferences
 * file, its bad copy and the global analytics state before each of its tests, because all three
 * outlive a processor. The MidiDeviceList tests at the end call two free functions on device lists
 * and need neither file nor processor.
 */
#include "engine/AppPreferences.h"
#include "engine/PluginProcessor.h"

#include "base/AppPaths.h"
#include "online/TonariumAnalytics.h"
#include "support/TestPaths.h"
#include "support/TextMutator.h"
#include "uisettings/UiSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

namespace
{
// The path comes from the processor's own static function, so the tests write exactly where a new
// processor will read.
juce::File prefsFile() { return AudioPluginAudioProcessor::getAppPrefsFile(); }
// The name is spelled out here independently of the reader, so renaming the bad copy in the
// program fails the tests that look for it.
juce::File badCopy() { return prefsFile().getSiblingFile ("prefs.xml.bad"); }

// A failed load leaves the block empty instead of reporting an error, so a caller has to check the
// size before relying on the content.
juce::MemoryBlock goldenBytes()
{
    juce::MemoryBlock bytes;
    TestPaths::sourceFolder().getChildFile ("tests/engine/fixtures/prefs-golden.xml").loadFileAsData (bytes);
    return bytes;
}

// Line ends go out as CRLF and no byte order mark is written. The assertion is fatal only to this
// helper: after a failed write the calling test still carries on.
void writePrefs (const juce::String& text)
{
    ASSERT_TRUE (prefsFile().replaceWithText (text, false, false, "\r\n"));
}

// Keeps the given order and any duplicates, which matters because the tests compare whole lists,
// position by position.
juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<juce::MidiDeviceInfo> list)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (const auto& d : list)
        result.add (d);
    return result;
}

// Gives null for malformed text, and the tests dereference the result directly, so pass only
// well-formed literals.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

class AppPreferencesTest : public ::testing::Test
{
protected:
    // The analytics state is shared by the whole process, so a switch set by one test would
    // otherwise reach the next. The files go as well, so that a processor built first thing in a
    // test starts from the defaults.
    void SetUp() override
    {
        TonariumAnalytics::state() = {};
        prefsFile().deleteFile();
        badCopy().deleteRecursively();
    }
};
} // namespace

// The constructor alone must write the file: nothing here calls save(). A new preference needs a
// row in the table below, at the position where the writer puts it.
TEST_F (AppPreferencesTest, MissingFileIsCreatedWithEveryDefault)
{
    AudioPluginAudioProcessor processor;

    const auto root = juce::XmlDocument::parse (prefsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), juce::String ("TonariumPrefs"));
    EXPECT_EQ (root->getNumChildElements(), 0);

    // Values are compared as text, so the number format counts too: a floating-point default is
    // stored as 1.0 or 0.0, an integer as 0 and a switch as 0 or 1.
    const std::pair<const char*, const char*> expected[] {
        { "savedAccents", "" },
        { "glowEnabled", "1" },
        { "glowAmount", "1.0" },
        { "gpuEffects", "1" },
        { "particles", "1" },
        { "particleStyle", "0" },
        { "frameRate", "0" },
        { "shareUsageData", "1" },
        { "chordFirstDetected", "0" },
        { "globalFont", "" },
        { "audioOutputDevicePin", "" },
        { "audioOutputDeviceType", "" },
        { "audioOutputRate", "0.0" },
        { "audioOutputBuffer", "0" },
        { "noteNames", "0" },
        { "holdLastChord", "0" },
        { "editSnap", "1" },
        { "editGridPx", "24" },
        { "holdLabelOnly", "0" },
        { "holdFadeHeld", "0" },
        { "keepBassNote", "0" },
        { "recordFormat", "0" },
        { "midiBrowsePath", "" },
        { "imageBrowsePath", "" },
        { "lessonDelayMs", "0" },
        { "studentTrackAccent", "FF3DDC8A" },
        { "hearLessonPartner", "0" },
    };

    // Must be fatal and come before the loop, which indexes the table by the attribute count and
    // would run past its end if the file held more attributes than rows.
    ASSERT_EQ (root->getNumAttributes(), (int) std::size (expected));
    for (int i = 0; i < root->getNumAttributes(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (root->getAttributeName (i), juce::String (expected[i].first)); // the written order
        EXPECT_EQ (root->getAttributeValue (i), juce::String (expected[i].second));
    }
}

// Covers both directions with one fixture: each checked value differs from its default where the
// table above lists one, so a key that is silently ignored shows up, and the save at the end must
// rebuild the same bytes.
TEST_F (AppPreferencesTest, GoldenFileReadsAndWritesBackByteForByte)
{
    const auto golden = goldenBytes();
    ASSERT_GT (golden.getSize(), 0u);
    ASSERT_TRUE (prefsFile().replaceWithData (golden.getData(), golden.getSize()));

    AudioPluginAudioProcessor processor;

    // Accents keep their alpha byte: the second colour is 0x7F3DDC8A, about half transparent, and
    // not forced to opaque.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 0xFFFF5B5B, 0x7F3DDC8A }));
    EXPECT_FALSE (UiSettings::of (processor.prefs().values()).look.glowEnabled);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.glowAmount, 0.75f);
    EXPECT_FALSE (UiSettings::of (processor.prefs().values()).look.particles);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.particleStyle, ParticleStyle::fireworks);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.frameRate, FramePacing::fixed60);
    // These two go into the process-wide analytics state and not into the processor's values, yet
    // they are loaded from the same file by the constructor.
    EXPECT_FALSE (TonariumAnalytics::state().enabled);
    EXPECT_TRUE (TonariumAnalytics::state().chordFirstDetected);
    // Quotes and angle brackets have to be escaped in an XML attribute, so this name also tests
    // that escaping survives reading and writing.
    EXPECT_EQ (processor.prefs().values().audioDevice.audioOutputDevicePin, juce::String ("USB Audio \"Pro\" <2>"));
    EXPECT_FALSE (processor.prefs().values().audioDevice.audioOutputPinUnset);
    EXPECT_EQ (processor.prefs().values().audioDevice.audioOutputRate, 48000.0);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.noteNames, NoteNameStyle::syllablesDoTi);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 16);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).window.midiBrowsePath, juce::String ("/home/anna/Music & MIDI"));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).window.imageBrowsePath, juce::String::fromUTF8 ("/home/anna/Bilder/St\xc3\xa4ndchen"));
    EXPECT_EQ (processor.prefs().values().lesson.lessonDelayMs, -40);
    EXPECT_TRUE (processor.prefs().values().lesson.hearLessonPartner.load());
    ASSERT_EQ (processor.prefs().values().midi.silentMidiInputs.size(), 2);
    // A device may be stored by name alone; it then comes back with an empty identifier.
    EXPECT_EQ (processor.prefs().values().midi.silentMidiInputs[1], juce::MidiDeviceInfo ("Loop Port", ""));
    ASSERT_EQ (processor.prefs().values().midi.disabledMidiInputs.size(), 1);
    ASSERT_NE (UiSettings::of (processor.prefs().values()).canvas.widgetDefaults, nullptr);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.widgetDefaults->getNumChildElements(), 2);
    ASSERT_EQ (UiSettings::of (processor.prefs().values()).look.gradients.size(), 2u);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients[1].name, juce::String ("Two tone"));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients[1].stops[1].argb, 0x80FFFFFFu);
    ASSERT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions.size(), 1u);
    // 1173 is 1024 + 128 + 16 + 4 + 1, so bits 0, 2, 4, 7 and 10 are set.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions[0].mask, 1173);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions[0].spelling.at (2), juce::String ("2"));

    // Without the deletion, a save that wrote nothing would leave the fixture's own bytes in place
    // and the comparison would pass.
    ASSERT_TRUE (prefsFile().deleteFile());
    processor.prefs().save();

    juce::MemoryBlock written;
    ASSERT_TRUE (prefsFile().loadFileAsData (written));
    // Comparing bytes also fixes attribute order, indentation, escaping and line ends, which
    // comparing parsed XML would miss.
    EXPECT_TRUE (written == golden) << written.toString();
}

// Out-of-range numbers move to the nearest limit and are not rejected: a grid of 4 becomes 8 and
// one of 100 becomes 48. Text is read leniently, so "30px" gives 30 and a leading blank is
// skipped. Values that are not finite end elsewhere: "nan" gives a glow of 1.0, which is also the
// default, and "inf" gives a rate of 0.
TEST_F (AppPreferencesTest, OutOfRangeValuesAreClamped)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        double expected; // the member's value, as the writer then stores it
    };
    const Case cases[] {
        { "editGridPx", "4", 8 },
        { "editGridPx", "100", 48 },
        { "editGridPx", "30px", 30 },
        { "particleStyle", "-3", 0 },
        { "particleStyle", "12", 9 },
        { "noteNames", "7", 2 },
        { "noteNames", "-1", 0 },
        { "frameRate", "5", 1 },
        { "frameRate", "-2", 0 },
        { "glowAmount", "3.5", 2.0 },
        { "glowAmount", "-1", 0.0 },
        { "glowAmount", " 0.25", 0.25 },
        { "glowAmount", "nan", 1.0 },
        { "recordFormat", "9", 2 },
        { "audioOutputRate", "44100.5", 44100.5 },
        { "audioOutputRate", "-48000", 0.0 },
        { "audioOutputRate", "inf", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.text);
        // A new processor for each row keeps the value left by the row before from standing in for
        // the result.
        AudioPluginAudioProcessor processor;
        juce::XmlElement prefs ("TonariumPrefs");
        prefs.setAttribute (c.attribute, c.text);
        processor.prefs().apply (prefs);
        // Reading the result from the written XML lets one comparison as double serve integers,
        // enums and floating-point members alike.
        EXPECT_DOUBLE_EQ (processor.prefs().createXml()->getDoubleAttribute (c.attribute), c.expected);
    }

    // A clamp also holds for a value the file does not mention.
    AudioPluginAudioProcessor processor;
    // edit() hands out the members themselves, so 200 is stored unchecked; it is the next apply()
    // that brings it down to 48, even though the element has no such attribute.
    UiSettings::of (processor.prefs().edit()).canvas.editGridPx = 200;
    UiSettings::of (processor.prefs().edit()).look.glowAmount = 9.0f;
    processor.prefs().apply (juce::XmlElement ("TonariumPrefs"));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 48);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.glowAmount, 2.0f);
}

TEST_F (AppPreferencesTest, SavedAccentsReadLeniently)
{
    // savedAccents: 64-bit decimals truncated to 32 bits, blanks and empty pieces skipped.
    AudioPluginAudioProcessor processor;
    // Three old accents are put in first to show that the attribute replaces the list and does not
    // append to it.
    UiSettings::of (processor.prefs().edit()).look.savedAccents = { 1, 2, 3 };
    juce::XmlElement prefs ("TonariumPrefs");
    // Piece by piece: 4294925147 is 0xFFFF5B5B, the blank piece is skipped, -1 wraps to
    // 0xFFFFFFFF, 12x is read up to the letter as 12, the empty piece is skipped, and 4294967298
    // is 2^32 + 2, which leaves 2.
    prefs.setAttribute ("savedAccents", " 4294925147, ,-1,12x,,4294967298 ");
    processor.prefs().apply (prefs);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 0xFFFF5B5B, 0xFFFFFFFF, 12, 2 }));

    // An attribute that is present but empty clears the list, unlike an absent one.
    prefs.setAttribute ("savedAccents", "");
    processor.prefs().apply (prefs);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).look.savedAccents.empty());
}

// An absent attribute and an empty one mean different things: absent leaves the member as it was,
// empty stores the empty text. The output device pin is special, because its flag records whether
// the attribute was there at all.
TEST_F (AppPreferencesTest, AbsentKeysKeepValuesAndEmptyKeysSetThem)
{
    AudioPluginAudioProcessor processor;
    processor.prefs().edit().audioDevice.audioOutputPinUnset = false;
    UiSettings::of (processor.prefs().edit()).look.globalFont = "IBM Plex Mono";
    UiSettings::of (processor.prefs().edit()).window.midiBrowsePath = "/music";

    juce::XmlElement withEmpty ("TonariumPrefs");
    withEmpty.setAttribute ("audioOutputDevicePin", "");
    withEmpty.setAttribute ("globalFont", "");
    processor.prefs().apply (withEmpty);
    // The pin is empty here but was written, so it counts as set.
    EXPECT_FALSE (processor.prefs().values().audioDevice.audioOutputPinUnset);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).look.globalFont.isEmpty());
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).window.midiBrowsePath, juce::String ("/music")); // absent: kept

    UiSettings::of (processor.prefs().edit()).look.globalFont = "IBM Plex Mono";
    processor.prefs().apply (juce::XmlElement ("TonariumPrefs"));
    // With no pin attribute the flag turns from false to true. This is the one value in this test
    // that an absent key changes, while the font beside it is kept.
    EXPECT_TRUE (processor.prefs().values().audioDevice.audioOutputPinUnset);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.globalFont, juce::String ("IBM Plex Mono"));
}

TEST_F (AppPreferencesTest, RootNameIsReadInAnyCase)
{
    // Both values differ from their defaults of 24 and 0, so the checks fail if the lower-case
    // root is refused and the defaults stay.
    writePrefs ("<?xml version=\"1.0\"?>\n<tonariumprefs editGridPx=\"32\" noteNames=\"1\"/>");
    AudioPluginAudioProcessor processor;

    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 32);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.noteNames, NoteNameStyle::syllablesDoSi);
    EXPECT_FALSE (badCopy().exists());
}

// Whatever cannot be used as preferences must cost the user nothing: the file moves aside
// unchanged, the processor runs on defaults, and a fresh valid file takes its place. The last two
// texts are well nested or nearly so, but must be turned away before the recursive parser sees
// them.
TEST_F (AppPreferencesTest, UnreadableFileIsKeptAsBadCopyAndReplaced)
{
    const juce::String cases[] {
        "<TonariumPrefs editGridPx=\"32\" <ChordDefinitions>", // broken XML
        "<OtherApp editGridPx=\"32\"/>",                       // foreign root
        "",                                                    // empty
        "\x01\x02 not xml at all",
        "<TonariumPrefs><?x?>t</TonariumPrefs>",                         // JUCE's parser loops for ever on this
        "<TonariumPrefs>" + juce::String::repeatedString ("<a>", 200000) // would overflow the stack
            + juce::String::repeatedString ("</a>", 200000) + "</TonariumPrefs>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        // A bad copy is already there in each round, so the test also shows that an existing one
        // does not block the new one.
        badCopy().replaceWithText ("an older bad copy");
        writePrefs (text);
        juce::MemoryBlock original;
        // The bytes are taken from disk after writing, since writePrefs may change line ends, and
        // before the processor is built, since its constructor replaces the file.
        prefsFile().loadFileAsData (original);

        AudioPluginAudioProcessor processor;

        EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 24); // nothing read

        juce::MemoryBlock kept;
        ASSERT_TRUE (badCopy().loadFileAsData (kept));
        // As strings of bytes: MemoryBlock's == passes an empty block's null pointer to memcmp.
        const auto bytesOf = [] (const juce::MemoryBlock& block)
        { return std::string (static_cast<const char*> (block.getData()), block.getSize()); };
        EXPECT_EQ (bytesOf (kept), bytesOf (original)); // the older copy is replaced

        const auto rewritten = juce::XmlDocument::parse (prefsFile());
        ASSERT_NE (rewritten, nullptr);
        EXPECT_EQ (rewritten->getTagName(), juce::String ("TonariumPrefs"));
        EXPECT_EQ (rewritten->getIntAttribute ("editGridPx"), 24);

        prefsFile().deleteFile();
    }

    EXPECT_TRUE (AppPaths::logFile().loadFileAsString().contains ("kept it as prefs.xml.bad"));
}

// A folder at the file's path can be neither read nor replaced. The processor must still start
// with defaults, and must not move or empty the folder as it would an unreadable file.
TEST_F (AppPreferencesTest, AFolderNamedLikeTheFileIsLeftAlone)
{
    ASSERT_TRUE (prefsFile().createDirectory().wasOk());
    prefsFile().getChildFile ("inside.txt").replaceWithText ("user data");

    AudioPluginAudioProcessor processor;

    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 24);
    EXPECT_TRUE (prefsFile().isDirectory());
    EXPECT_EQ (prefsFile().getChildFile ("inside.txt").loadFileAsString(), juce::String ("user data"));
    EXPECT_FALSE (badCopy().exists());
    // The fixture's deleteFile() cannot remove a folder with something in it, so leaving this one
    // behind would break the tests that follow.
    ASSERT_TRUE (prefsFile().deleteRecursively());
}

TEST_F (AppPreferencesTest, ExternalDocumentTypeFilesAreNeverOpened)
{
    // A DOCTYPE naming another file (or /dev/zero) must not make the reader open it.
    const auto dtd = TestPaths::freshFolder ("entity").getChildFile ("other.dtd");
    // Had the reader opened this file, the entity in the attribute below would expand to "secret
    // text" and show up as the font name. The test accepts any other outcome, including a file
    // that is refused as a whole.
    dtd.replaceWithText ("<!ENTITY leak \"secret text\">");
    writePrefs ("<?xml version=\"1.0\"?>\n<!DOCTYPE TonariumPrefs SYSTEM \"" + dtd.getFullPathName()
                + "\">\n<TonariumPrefs globalFont=\"&leak;\"/>");

    AudioPluginAudioProcessor processor;
    EXPECT_FALSE (UiSettings::of (processor.prefs().values()).look.globalFont.contains ("secret"));
}

// The older KeyboardDefaults element is folded into the widget defaults and wins over a keyboard
// entry already there: kbRange 88 replaces 49. The replaced entry is removed and the new one added
// at the end, so pianoRoll moves to the front.
TEST_F (AppPreferencesTest, OldKeyboardDefaultsBecomeTheKeyboardWidgetDefaults)
{
    writePrefs ("<TonariumPrefs>"
                "<widgetdefaults><keyboard kbRange=\"49\"/><pianoRoll rollZoom=\"2\"/></widgetdefaults>"
                "<KeyboardDefaults kbRange=\"88\" kbLabels=\"1\"/>"
                "</TonariumPrefs>");

    AudioPluginAudioProcessor processor;

    ASSERT_NE (UiSettings::of (processor.prefs().values()).canvas.widgetDefaults, nullptr);
    ASSERT_EQ (UiSettings::of (processor.prefs().values()).canvas.widgetDefaults->getNumChildElements(), 2);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.widgetDefaults->getChildElement (0)->getTagName(), juce::String ("pianoRoll"));
    const auto* keyboard = UiSettings::of (processor.prefs().values()).canvas.widgetDefaults->getChildElement (1);
    EXPECT_EQ (keyboard->getTagName(), juce::String ("keyboard"));
    EXPECT_EQ (keyboard->getStringAttribute ("kbRange"), juce::String ("88"));
    EXPECT_EQ (keyboard->getStringAttribute ("kbLabels"), juce::String ("1"));

    // Saving completes the move: the old element is gone from the file, so the next start finds
    // just the WidgetDefaults form.
    processor.prefs().save();
    const auto saved = juce::XmlDocument::parse (prefsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("KeyboardDefaults"), nullptr);
    EXPECT_NE (saved->getChildByName ("WidgetDefaults"), nullptr);
}

// The two values follow different rules. The usage switch takes whatever the attribute says, while
// the first-chord flag can go from false to true but is not taken back by a stored 0.
TEST_F (AppPreferencesTest, AnalyticsSwitchAndFirstChordFlag)
{
    struct Case
    {
        bool enabledBefore;
        bool firstBefore;
        const char* attributes;
        bool enabledAfter;
        bool firstAfter;
    };
    const Case cases[] {
        { true, false, "shareUsageData=\"0\" chordFirstDetected=\"1\"", false, true },
        { false, false, "shareUsageData=\"yes\"", true, false },
        { false, false, "", false, false },                     // absent: unchanged
        { true, true, "chordFirstDetected=\"0\"", true, true }, // stays true once true
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        AudioPluginAudioProcessor processor;
        // Has to come after the constructor, which loads the preferences file and would overwrite
        // these starting values.
        TonariumAnalytics::state().enabled = c.enabledBefore;
        TonariumAnalytics::state().chordFirstDetected = c.firstBefore;

        processor.prefs().apply (*parse (juce::String ("<TonariumPrefs ") + c.attributes + "/>"));

        EXPECT_EQ (TonariumAnalytics::state().enabled, c.enabledAfter);
        EXPECT_EQ (TonariumAnalytics::state().chordFirstDetected, c.firstAfter);
    }
}

// A list element replaces the whole list, so "Old" disappears. Tag names match in any case. The
// second Piano is dropped as a duplicate, the input with neither id nor name is skipped, and so is
// the element with a foreign tag, which leaves Piano and Pads in file order.
TEST_F (AppPreferencesTest, MidiInputListsReplaceKeepOrDropEntries)
{
    AudioPluginAudioProcessor processor;
    processor.prefs().edit().midi.silentMidiInputs.add ({ "Old", "old-id" });
    processor.prefs().edit().midi.disabledMidiInputs.add ({ "Kept", "kept-id" });

    processor.prefs().apply (*parse ("<TonariumPrefs><SILENTMIDIINPUTS>"
                                     "<input id=\"a\" name=\"Piano\"/><INPUT name=\"Pads\"/>"
                                     "<input id=\"a\" name=\"Piano\"/><input/><other id=\"x\" name=\"X\"/>"
                                     "</SILENTMIDIINPUTS></TonariumPrefs>"));

    const auto expected = devices ({ { "Piano", "a" }, { "Pads", "" } });
    EXPECT_EQ (processor.prefs().values().midi.silentMidiInputs, expected);
    EXPECT_EQ (processor.prefs().values().midi.disabledMidiInputs.size(), 1); // no element: kept

    processor.prefs().apply (*parse ("<TonariumPrefs><disabledMidiInputs/></TonariumPrefs>"));
    EXPECT_TRUE (processor.prefs().values().midi.disabledMidiInputs.isEmpty()); // an empty element empties it
}

// Of the five entries two survive. A single stop, unreadable stops and a plain colour each give
// fewer than two stops and are dropped. The fourth has no id or name, so it receives a random UUID
// and the name "Gradient", and its stops, written as 1 then 0, come back sorted by position.
TEST_F (AppPreferencesTest, GradientsNeedTwoStopsAndGetIdentities)
{
    AudioPluginAudioProcessor processor;
    processor.prefs().apply (*parse ("<TonariumPrefs><Gradients>"
                                     "<G id=\"one\" name=\"Single\" stops=\"0.5:FFFF0000\"/>"
                                     "<G id=\"none\" name=\"Broken\" stops=\"0.5:XYZ,1:nothing\"/>"
                                     "<G id=\"solid\" stops=\"FF00FF00\"/>"
                                     "<g stops=\"1:FF0000FF,0:FFFF0000\"/>"
                                     "<G id=\"keep\" name=\"Keep\" stops=\"0:FF000000,1:FFFFFFFF\"/>"
                                     "</Gradients></TonariumPrefs>"));

    ASSERT_EQ (UiSettings::of (processor.prefs().values()).look.gradients.size(), 2u);
    EXPECT_TRUE (std::regex_match (UiSettings::of (processor.prefs().values()).look.gradients[0].id.toStdString(),
                                   std::regex ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients[0].name, juce::String ("Gradient"));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients[0].stops, (std::vector<GradientStop> { { 0.0f, 0xFFFF0000 }, { 1.0f, 0xFF0000FF } }));
    // An id that is present is kept as it stands, even when it is not a UUID.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients[1].id, juce::String ("keep"));

    processor.prefs().apply (*parse ("<TonariumPrefs/>"));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.gradients.size(), 2u); // no element: kept
}

TEST_F (AppPreferencesTest, SavedValuesComeBackOnTheNextStart)
{
    {
        // The inner scope destroys this processor before the next one is built, so the values can
        // reach the second only through the file.
        AudioPluginAudioProcessor processor;
        UiSettings::of (processor.prefs().edit()).look.glowAmount = 0.7f; // not exact in binary: must survive as the same float
        UiSettings::of (processor.prefs().edit()).chords.holdFadeHeld = true;
        processor.prefs().edit().audioDevice.audioOutputDeviceType = "ALSA";
        processor.prefs().edit().audioDevice.audioOutputBuffer = 128;
        processor.prefs().edit().lesson.studentTrackAccent = "0.0000:FF000000,1.0000:FFFFFFFF";
        processor.prefs().save();
    }

    AudioPluginAudioProcessor processor;
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.glowAmount, 0.7f);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).chords.holdFadeHeld);
    EXPECT_EQ (processor.prefs().values().audioDevice.audioOutputDeviceType, juce::String ("ALSA"));
    EXPECT_EQ (processor.prefs().values().audioDevice.audioOutputBuffer, 128);
    EXPECT_EQ (processor.prefs().values().lesson.studentTrackAccent, juce::String ("0.0000:FF000000,1.0000:FFFFFFFF"));
}

// A saved device matches when the identifiers are equal. A match by name is the fallback, and it
// counts only if the saved identifier is not among the devices now listed: with A absent, Piano
// under B is taken as the saved one, but with A present, B is a second device of the same name.
TEST (MidiDeviceList, MatchesByIdentifierOrByNameWhenTheSavedIdIsGone)
{
    const auto saved = devices ({ { "Piano", "A" } });
    const auto withA = devices ({ { "Piano", "A" } });
    const auto withoutA = devices ({ { "Piano", "B" }, { "Pads", "C" } });

    EXPECT_TRUE (midiDeviceListMatches (saved, "A", "Anything", withA));
    EXPECT_TRUE (midiDeviceListMatches (saved, "B", "Piano", withoutA)); // came back as B
    EXPECT_FALSE (midiDeviceListMatches (saved, "B", "Piano", withA));   // A is another device
    EXPECT_TRUE (midiDeviceListMatches (saved, "B", "Piano", {}));       // nothing listed
    EXPECT_FALSE (midiDeviceListMatches (saved, "B", "Organ", withoutA));
    EXPECT_FALSE (midiDeviceListMatches (saved, "", "", withoutA));

    // A device saved without an identifier can never be found in the list by it, so the name
    // decides whatever is connected.
    const auto byNameOnly = devices ({ { "Piano", "" } });
    EXPECT_TRUE (midiDeviceListMatches (byNameOnly, "X", "Piano", withA));
    EXPECT_TRUE (midiDeviceListMatches (byNameOnly, "Y", "Piano", withoutA));
    EXPECT_FALSE (midiDeviceListMatches (byNameOnly, "", "Piano", withA)); // same (empty) identifier
    EXPECT_FALSE (midiDeviceListMatches ({}, "A", "Piano", withA));
}

TEST (MidiDeviceList, SetRemovesByIdentifierOrNameThenAppends)
{
    auto list = devices ({ { "Piano", "A" }, { "Pads", "C" }, { "Other", "B" } });

    // Piano/A goes because of its name and Other/B because of its identifier; Pads/C shares
    // neither and stays. The new entry then goes to the end, so the list never holds two entries
    // for one device.
    midiDeviceListSet (list, { "Piano", "B" }, true);
    EXPECT_EQ (list, devices ({ { "Pads", "C" }, { "Piano", "B" } }));

    // With false the same removal runs, but nothing is appended.
    midiDeviceListSet (list, { "Piano", "B" }, false);
    EXPECT_EQ (list, devices ({ { "Pads", "C" } }));

    midiDeviceListSet (list, { "", "C" }, false); // an empty name removes nothing by name
    EXPECT_TRUE (list.isEmpty());
}

TEST_F (AppPreferencesTest, MutatedFilesNeverBreakTheReader)
{
    TextMutator mutator ("<>/=\"' &;#x0123456789abcdefTGnamestop:,.-\r\n", 7);
    // One processor takes all the texts, so values left by one are the starting point for the
    // next, and the limits must hold in whatever order they arrive.
    AudioPluginAudioProcessor processor;
    int parsed = 0;

    // A fatal assertion inside the lambda leaves only that call, and so does the early return for
    // text that does not parse.
    mutator.run (300, goldenBytes().toString(), [&] (const juce::String& text)
                 {
                        const auto root = juce::XmlDocument::parse (text);
                        if (root == nullptr)
                            return;

                        ++parsed;
                        processor.prefs().apply (*root);

                        // Whatever was read is valid: clamped, and it writes back to a file that reads the same.
                        ASSERT_GE (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 8);
                        ASSERT_LE (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 48);
                        ASSERT_GE (UiSettings::of (processor.prefs().values()).look.glowAmount, 0.0f);
                        ASSERT_LE (UiSettings::of (processor.prefs().values()).look.glowAmount, 2.0f);
                        for (const auto& g : UiSettings::of (processor.prefs().values()).look.gradients)
                            ASSERT_GE (g.stops.size(), 2u);

                        // The first output is already in its final form: applying it and writing
                        // again must give the same text, so repeated saves cannot drift.
                        const auto written = processor.prefs().createXml();
                        processor.prefs().apply (*written);
                        ASSERT_EQ (processor.prefs().createXml()->toString(), written->toString()) << text; });

    // Guards against an empty success, where nearly every mutated text fails to parse and the
    // checks above hardly run.
    EXPECT_GT (parsed, 10);
}
