/*
 * Exercises the processor's session state: the block it gives the host, the reading of that block
 * and the interplay with prefs.xml. Settings are changed through prefs() and ProcessorProbe,
 * written with stateOf, and compared with a golden text; in the other direction apply wraps
 * hand-written XML in the host's block layout and feeds it to setStateInformation. Reading also
 * consults prefs.xml, which wins for the settings it shares with the session, so SetUp deletes
 * that file before a test starts. The tests cover the exact bytes written, defaults, round trips,
 * read limits, unusable blocks and random damage.
 */
#include "base/AppPaths.h"
#include "engine/PluginProcessor.h"
#include "engine/instruments/InstrumentCatalogue.h"
#include "online/TonariumAnalytics.h"
#include "support/TestPaths.h"
#include "support/TextMutator.h"

#include "support/CapturedLog.h"
#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "uisettings/UiSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace
{
using Processor = AudioPluginAudioProcessor;

// The same file the processor reads and saves, so whatever a test puts here is what the next state
// read will see.
juce::File sessionPrefsFile() { return Processor::getAppPrefsFile(); }

/** The golden state text: the writer's output for the settings setEveryNonDefault makes. */
juce::String goldenText()
{
    // The trailing white space is trimmed because an editor may end the fixture with a newline,
    // while the writer's text has none and the comparison is byte for byte.
    return TestPaths::sourceFolder().getChildFile ("tests/engine/fixtures/session-golden.xml").loadFileAsString().trimEnd();
}

/** A block in the host's layout, built by hand: magic, little-endian length, text, zero byte. */
juce::MemoryBlock blockOf (const juce::String& text, juce::uint32 magic = 0x21324356)
{
    // With a text of n bytes the block is n + 9 bytes long: 4 for the magic, 4 for the length, n
    // for the text and 1 for the final zero. The length counts UTF-8 bytes, not characters, and
    // leaves out the zero.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Asks the processor for its state as a host would, into an empty block, so two calls can be
// compared without one seeing the other's bytes.
juce::MemoryBlock stateOf (Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A block's bytes as text, so that a failed comparison shows the settings that differ. */
std::string bytesOf (const juce::MemoryBlock& block)
{
    // The size is passed explicitly because the header and the end hold zero bytes; building the
    // string from the pointer alone would stop at the first of them.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** The text of a block the writer made, checked against the layout on the way. */
juce::String textOf (const juce::MemoryBlock& block)
{
    // These are EXPECTs because a function that returns a value cannot use ASSERT. The check asks
    // for more than 9 bytes, which is the size of a block with an empty text.
    EXPECT_GT (block.getSize(), 9u);
    // The length sits after the 4 magic bytes and is read as little-endian whatever the machine,
    // matching writeInt in blockOf.
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    EXPECT_EQ ((size_t) length + 9, block.getSize());
    EXPECT_EQ (block[block.getSize() - 1], 0);
    // Skips the 8 header bytes and takes exactly the announced length, so the final zero stays out
    // of the text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) length);
}

// Loads a state text through the public entry point. The header is built to match the text, so a
// test that uses this helper is about the XML, not the block layout.
void apply (Processor& processor, const juce::String& stateText)
{
    const auto block = blockOf (stateText);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Gives every setting the session state saves a value other than its default. */
void setEveryNonDefault (Processor& p)
{
    // The values here must agree with the golden fixture, which is compared byte for byte with the
    // state they produce. Changing one, or adding a setting, means changing the fixture too. The
    // player's file is not set here; tests that need one load a song themselves.
    p.prefs().edit().play.soundSource = SoundSource::midiOut;
    ProcessorProbe::synth (p).synthVolume = 0.5f;
    p.prefs().edit().play.internalInstrument = "wurlitzer";
    p.prefs().edit().midi.hardwareMidiOutId = "hw:2,0";
    // The ampersand and quotes make the writer escape the text as XML. The same name is offered by
    // the fake port list in the standalone startup test.
    p.prefs().edit().midi.hardwareMidiOutName = "Synth & \"Co\"";
    UiSettings::of (p.prefs().edit()).look.themeMode = ThemeMode::light;
    UiSettings::of (p.prefs().edit()).look.accentColour = 0xff102030;
    UiSettings::of (p.prefs().edit()).look.accentPaint = "ff102030";
    UiSettings::of (p.prefs().edit()).canvas.canvasBgColour = 0x80ffffff;
    UiSettings::of (p.prefs().edit()).canvas.canvasTransparent = true;
    // Angle brackets in a path also have to survive XML escaping.
    UiSettings::of (p.prefs().edit()).canvas.canvasBgImage = "/pictures/stage <1>.png";
    UiSettings::of (p.prefs().edit()).canvas.canvasBgFit = CanvasFit::stretch;
    UiSettings::of (p.prefs().edit()).canvas.canvasBgDim = 0.5f;
    UiSettings::of (p.prefs().edit()).look.savedAccents = { 0xff0000ff, 0xffff0000 };
    UiSettings::of (p.prefs().edit()).look.glowEnabled = false;
    UiSettings::of (p.prefs().edit()).look.glowAmount = 1.25f;
    UiSettings::of (p.prefs().edit()).look.globalFont = "IBM Plex Mono";
    UiSettings::of (p.prefs().edit()).look.vizColorMap = 3;
    UiSettings::of (p.prefs().edit()).chords.noteNames = NoteNameStyle::syllablesDoTi;
    UiSettings::of (p.prefs().edit()).chords.globalKeyIndex = 14;
    UiSettings::of (p.prefs().edit()).window.statusBarVisible = false;
    // Only the even items are switched off, so neighbouring attributes differ and a mix-up between
    // them shows in the golden text. The odd items keep their default, which is why the round-trip
    // test clears the whole array.
    for (size_t i = 0; i < UiSettings::of (p.prefs().values()).window.statusBarItem.size(); i += 2)
        UiSettings::of (p.prefs().edit()).window.statusBarItem[i] = false;
    p.prefs().edit().play.sustainEnabled = true;
    p.prefs().edit().play.analysisSource = AnalysisSource::input;
    p.prefs().edit().play.passInputToOutput = true;
    ProcessorProbe::mixer (p).controls (0).gain = 0.75f;
    ProcessorProbe::mixer (p).controls (1).gain = 0.5f;
    ProcessorProbe::mixer (p).controls (2).gain = 1.5f;
    // Three different masks, so sources swapped by the writer or the reader would be noticed.
    ProcessorProbe::mixer (p).controls (0).trackMask = 3;
    ProcessorProbe::mixer (p).controls (1).trackMask = 4;
    ProcessorProbe::mixer (p).controls (2).trackMask = 8;
    p.prefs().edit().audioDevice.inputDevice = "USB Audio";
    p.prefs().edit().audioDevice.inputMono = false;
    ProcessorProbe::recorder (p).recClipSeconds = 42.5;
    ProcessorProbe::recorder (p).recBitDepth = 24;
    ProcessorProbe::recorder (p).recSaveDir = juce::File ("/takes/audio");
    p.prefs().edit().video.videoRes = VideoResolution::p720;
    // This equals the current default, so it cannot prove that the setting was read; the
    // round-trip test uses 60 instead.
    p.prefs().edit().video.videoFps = 30;
    p.prefs().edit().video.videoFormat = VideoContainer::mov;
    p.prefs().edit().video.videoMaxSizeMB = 200;
    p.prefs().edit().video.videoTargetSeconds = 90;
    p.prefs().edit().video.videoAlpha = true;
    p.prefs().edit().video.videoAlphaCodec = 0;
    p.prefs().edit().video.videoSaveDir = "/takes/video";
    p.prefs().edit().video.syphonEnabled = true;
    p.prefs().edit().video.syphonAlphaMode = LiveAlphaMode::both;
    UiSettings::of (p.prefs().edit()).takes.copyRecordingToClipboard = false;
    p.prefs().edit().play.captureSyncMs = -35;
    UiSettings::of (p.prefs().edit()).takes.recordFormat = RecordFormat::midi;
    ProcessorProbe::metronome (p).controls().bpm = 96.5;
    ProcessorProbe::metronome (p).controls().numerator = 7;
    ProcessorProbe::metronome (p).controls().denominator = 8;
    ProcessorProbe::metronome (p).controls().subdivision = 3;
    ProcessorProbe::metronome (p).controls().volume = 0.25f;
    ProcessorProbe::metronome (p).controls().sound = 2;
    ProcessorProbe::metronome (p).controls().accent = false;
    ProcessorProbe::metronome (p).controls().audible = false;
    ProcessorProbe::metronome (p).controls().inCapture = true;
    ProcessorProbe::metronome (p).controls().hostSync = false;
    p.midiFile().editTransport().tempoScale = 0.75;
    p.midiFile().editTransport().loop = true;
    p.midiFile().editTransport().trackMute = 5;
    // The top bit is set on purpose: the value does not fit a signed 32-bit integer, so the mask
    // has to get through text and back with all 32 bits intact.
    p.midiFile().editTransport().trackSolo = 0x80000002u;
    p.midiFile().editTransport().muteCh10 = false;
    p.midiFile().editTransport().programChanges = true;
    p.prefs().edit().play.playerSyncMetronomeTempo = false;
    p.prefs().edit().play.playerSendToPluginOut = true;
    p.prefs().edit().play.playerInMidiTakes = true;
}

/** A one-track MIDI file at a tempo, in 3/4. */
juce::File writeMidiFile (const juce::File& file, double bpm)
{
    juce::MidiMessageSequence track;
    // The tempo event holds microseconds per quarter note: at 100 bpm that is 60000000 / 100 =
    // 600000, at 120 bpm 500000.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / bpm)), 0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Tick 480 is one quarter note at the resolution set below, so the file has a real length and
    // not just events at time zero.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);

    // juce::FileOutputStream appends to a file that exists, so an old one has to go first or the
    // new data would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
    return file;
}

// Gives the tests a common start. gtest makes a new fixture object for each test, but the
// analytics state and prefs.xml outlive it and have to be reset by hand.
class SessionStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replaced by a default-made value, so nothing a previous test left in this shared state
        // reaches the next one.
        TonariumAnalytics::state() = {};
        sessionPrefsFile().deleteFile();
    }

    /** A prefs.xml that holds none of the settings it shares with the session state. */
    static void writePrefsWithoutSharedSettings()
    {
        // The one attribute is there so that the file exists and a test can see that it survives
        // when session values are merged in. A failed ASSERT here leaves only this helper; the
        // calling test goes on, marked as failed.
        ASSERT_TRUE (sessionPrefsFile().replaceWithText ("<TonariumPrefs editGridPx=\"16\"/>"));
    }
};
} // namespace

// Pins the writer to the stored fixture, so a renamed attribute, a changed order or another number
// format fails here before it reaches saved sessions.
TEST_F (SessionStateTest, GoldenBlockIsWrittenByteForByte)
{
    // Must come before the processor, which takes its wrapper type when it is constructed. A
    // standalone processor writes no plugin element, while a hosted one adds a child that the
    // golden text does not have.
    const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    Processor processor;
    setEveryNonDefault (processor);

    const auto block = stateOf (processor);
    const auto golden = goldenText();
    // Checks the fixture itself: one line, with a space and not a line break after the XML
    // declaration, and the schema version as the first attribute.
    ASSERT_TRUE (golden.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TonariumState schemaVersion=\"1\" "));

    // Little-endian magic 0x21324356 and length, then the text and one zero byte.
    const juce::uint8 header[] { 0x56, 0x43, 0x32, 0x21 };
    // Stops the test before memcmp could read past the end of a block that is too short.
    ASSERT_GE (block.getSize(), 8u);
    EXPECT_EQ (std::memcmp (block.getData(), header, 4), 0);
    // The first comparison covers header and final zero as well as the text; the one below it
    // repeats the text alone, which gives an easier message when only a setting differs.
    EXPECT_EQ (bytesOf (block), bytesOf (blockOf (golden)));
    EXPECT_EQ (textOf (block), golden);

    // Nothing but the settings goes in: a second write is the same block.
    EXPECT_EQ (bytesOf (stateOf (processor)), bytesOf (block));
}

// Compares names and order with the golden text but values with a table, since the two processors
// hold different settings. A default that changes has to be changed here as well if it is listed.
TEST_F (SessionStateTest, DefaultsWriteEveryAttributeInOrder)
{
    const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    Processor processor;
    const auto state = juce::parseXML (textOf (stateOf (processor)));
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (state->getNumChildElements(), 0);

    const auto golden = juce::parseXML (goldenText());
    ASSERT_NE (golden, nullptr);
    // An ASSERT, because the loop below indexes both elements with the same i.
    ASSERT_EQ (state->getNumAttributes(), golden->getNumAttributes());
    for (int i = 0; i < state->getNumAttributes(); ++i)
        EXPECT_EQ (state->getAttributeName (i), golden->getAttributeName (i));

    // Numbers are given as the text the writer produces. The accent colour is a decimal unsigned
    // value: 4294925147 is 0xffff5b5b, the default that the missing-attributes test expects too.
    const std::pair<const char*, const char*> defaults[] {
        { "schemaVersion", "1" },
        { "soundSource", "0" },
        { "internalInstrument", "cp80" },
        { "accentColour", "4294925147" },
        { "canvasBgColour", "0" },
        { "canvasBgDim", "0.3499999940395355" }, // the float, widened
        { "savedAccents", "" },
        { "glowAmount", "1.0" },
        { "vizColorMap", "-1" },
        { "statusBarItem6", "1" },
        { "inputMono", "1" },
        { "videoFps", "30" },
        { "videoSaveDir", "" },
        { "recClipSeconds", "15.0" },
        { "recBitDepth", "32" },
        { "playerFile", "" },
        { "playerTempoScale", "1.0" },
        { "playerMuteCh10", "1" },
        { "copyRecordingToClipboard", "1" },
        { "playerSyncMetronomeTempo", "1" },
    };
    for (const auto& [name, text] : defaults)
        EXPECT_EQ (state->getStringAttribute (name), juce::String (text)) << name;
}

// Writes from one processor and reads into another. The text comparison catches a setting the
// reader drops only if its value differs from the default, so that is checked first.
TEST_F (SessionStateTest, EveryAttributeRoundTrips)
{
    Processor fresh;
    // Taken before the source processor saves prefs.xml and before fresh reads anything, so these
    // are the true defaults.
    const auto defaults = juce::parseXML (textOf (stateOf (fresh)));

    juce::MemoryBlock written;
    {
        // The inner scope ends the source's life before fresh reads the block; what passes between
        // them is the block, prefs.xml and the song on disk.
        Processor source;
        setEveryNonDefault (source);
        source.prefs().edit().video.videoFps = 60; // the golden block's 30 is the default now
        // Clears the odd items that setEveryNonDefault leaves on; they would otherwise equal their
        // defaults and fail the difference check below.
        UiSettings::of (source.prefs().edit()).window.statusBarItem.fill (false);

        // Loading fits the tempo scale to the metronome; the reader must give back that scale.
        juce::String error;
        // The song runs at 100 bpm and the metronome at 96.5. The two must differ, since with
        // equal tempos the fitted scale would be the default 1.0 and could not show that it was
        // restored.
        const auto song = writeMidiFile (TestPaths::freshFolder ("session-round-trip").getChildFile ("song.mid"), 100.0);
        ASSERT_TRUE (source.midiFile().load (song, error)) << error;
        // Set after the load, so that the saved value is true whatever loading does to the
        // transport.
        source.midiFile().editTransport().loop = true;
        source.prefs().save(); // the settings prefs.xml shares come back from there
        // Written last, after the song is loaded and the preferences are saved, so the block and
        // prefs.xml describe the same settings.
        written = stateOf (source);
    }

    // Each attribute differs from its default, so a reader that skipped one would show.
    const auto chosen = juce::parseXML (textOf (written));
    ASSERT_TRUE (defaults != nullptr && chosen != nullptr);
    // Starts at 1 because attribute 0 is the schema version, which is the same in both texts.
    for (int i = 1; i < chosen->getNumAttributes(); ++i)
        EXPECT_NE (chosen->getAttributeValue (i), defaults->getStringAttribute (chosen->getAttributeName (i)))
            << chosen->getAttributeName (i);

    fresh.setStateInformation (written.getData(), (int) written.getSize());
    EXPECT_EQ (textOf (stateOf (fresh)), textOf (written));
    // Two values are checked directly as well, since matching texts only show that writer and
    // reader agree with each other.
    EXPECT_FLOAT_EQ (UiSettings::of (fresh.prefs().values()).canvas.canvasBgDim, 0.5f);
    EXPECT_EQ (UiSettings::of (fresh.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 0xff0000ff, 0xffff0000 }));
}

// Follows the standalone start: read the state, prepare, process some audio, then write again. The
// result must be the very block that was read, so none of these steps may alter a saved setting.
TEST_F (SessionStateTest, StandaloneStartupGivesBackTheBlockItWasGiven)
{
    {
        // Prefs.xml wins over the session for the settings they share, so it is filled with the
        // golden values first. Other values there would show up in the block written at the end.
        Processor earlier;
        setEveryNonDefault (earlier);
        earlier.saveAppPrefs();
    }

    const auto song = writeMidiFile (TestPaths::freshFolder ("session-startup").getChildFile ("song.mid"), 100.0);
    // Makes a golden text that names the song and sets the tempo sync flag. The saved metronome is
    // at 96.5 bpm in 7/8 while the song has 100 bpm in 3/4, so a value taken from the song during
    // loading would be seen.
    const auto withSong = [&] (const char* sync)
    {
        return goldenText()
            .replace ("playerFile=\"\"", "playerFile=\"" + song.getFullPathName() + "\"")
            .replace ("playerSyncMetronomeTempo=\"0\"", juce::String ("playerSyncMetronomeTempo=\"") + sync + "\"");
    };

    // Loading a file fits the tempo scale to the metronome, or the metronome to the file; either
    // way the saved tempo, meter and scale must come back.
    const juce::String texts[] { goldenText(), withSong ("0"), withSong ("1") };

    // Set only now, so the processor that saved the preferences was a hosted one, while those made
    // in the loop are standalone.
    const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);

    // The saved hardware MIDI output is there, so preparing opens it under the same name.
    FakeMidiPorts ports;
    ports.outputs = FakeMidiPorts::list ({ { "Synth & \"Co\"", "hw:2,0" } });

    for (const auto& text : texts)
    {
        const auto given = blockOf (text);
        Processor processor (ports);
        // Makes sure the scope above took effect; a hosted processor would add a plugin element
        // and the comparison would fail for a misleading reason.
        ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        processor.setStateInformation (given.getData(), (int) given.getSize());
        processor.prepareToPlay (48000.0, 256);

        // Eight blocks of 256 samples are 2048 samples, about 43 ms at 48 kHz: enough for
        // processBlock to run repeatedly and show any setting it changes by itself.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
            processor.processBlock (buffer, midi);

        EXPECT_EQ (bytesOf (stateOf (processor)), bytesOf (given));
        // The golden text has no plugin element, so nothing may be left waiting to be restored.
        EXPECT_EQ (processor.plugins().pendingState(), nullptr);
        processor.releaseResources();
    }

    // Shows that the replacement found the empty playerFile attribute. If the fixture's wording
    // changed, replace would do nothing and the song cases would quietly repeat the first one.
    // With sync "0" the song path is the only difference between these two texts.
    EXPECT_NE (texts[1], texts[0]);
}

// A path that cannot be loaded must leave the earlier song in place and give one reason in the
// log, so that a moved file does not empty the player.
TEST_F (SessionStateTest, MidiFileThatCannotBeRestoredIsLoggedAndLeavesThePlayer)
{
    const auto folder = TestPaths::freshFolder ("session-player");
    const auto song = writeMidiFile (folder.getChildFile ("song.mid"), 120.0);
    const auto notMidi = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (notMidi.replaceWithText ("not a MIDI file"));
    // The bytes are not ASCII, so they go through CharPointer_UTF8; the plain juce::String
    // constructor expects ASCII characters.
    const auto dash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

    struct Case
    {
        juce::String text;
        juce::String reason; // empty: the reader's own error text
    };
    // A deleted file, a folder and a relative path with a backslash all count as missing. The last
    // one exists but holds no MIDI data, so its reason comes from the file reader.
    const Case cases[] {
        { folder.getChildFile ("gone.mid").getFullPathName(), "file missing" },
        { folder.getFullPathName(), "file missing" },
        { "Songs\\song.mid", "file missing" },
        { notMidi.getFullPathName(), {} },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        apply (processor, "<TonariumState playerFile=\"" + song.getFullPathName() + "\"/>");
        // Without a song loaded first, the check that the player kept it would prove nothing.
        ASSERT_EQ (processor.midiFile().published().file, song.getFullPathName());

        // Started after the good load, so the lines examined come from the failing read.
        const CapturedLog log;
        apply (processor, "<TonariumState playerFile=\"" + c.text + "\"/>");
        EXPECT_EQ (processor.midiFile().published().file, song.getFullPathName()) << c.text;

        const auto prefix = "MidiFilePlayer: could not restore " + c.text + dash;
        if (c.reason.isNotEmpty())
        {
            EXPECT_TRUE (log.contains (prefix + c.reason)) << log.lines().joinIntoString ("\n");
        }
        else
        {
            const auto lines = log.lines();
            // The reader's wording is not fixed here. It is enough that some text follows the
            // prefix and that it is not the missing-file reason.
            EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line)
                                      { return line.startsWith (prefix) && line.length() > prefix.length() && ! line.endsWith ("file missing"); }))
                << lines.joinIntoString ("\n");
        }
    }

    // An empty name leaves the player as it is, silently.
    Processor processor;
    apply (processor, "<TonariumState playerFile=\"" + song.getFullPathName() + "\"/>");
    const CapturedLog log;
    apply (processor, "<TonariumState playerFile=\"\"/>");
    EXPECT_EQ (processor.midiFile().published().file, song.getFullPathName());
    EXPECT_FALSE (log.lines().joinIntoString ("\n").contains ("MidiFilePlayer: could not restore"));
}

// The plugin is restored at one of two moments: before prepareToPlay the element is kept as
// pending, after it the read deals with the element at once.
TEST_F (SessionStateTest, HostedProcessorSavesThePluginAndRestoresItOncePrepared)
{
    Processor processor; // not made by the standalone shell
    const auto state = juce::parseXML (textOf (stateOf (processor)));
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (state->getNumChildElements(), 1);
    // The false argument makes the order of attributes count too, so the child has to be what the
    // instrument itself writes.
    EXPECT_TRUE (state->getChildElement (0)->isEquivalentTo (ProcessorProbe::externalInstrument (processor).createStateXml().get(), false));

    const juce::String withPlugin ("<TonariumState><ExternalInstrument pluginState=\"1.\"/></TonariumState>");
    apply (processor, withPlugin);
    // Not prepared yet, so the element has to be held until the processor is.
    EXPECT_NE (processor.plugins().pendingState(), nullptr);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.plugins().pendingState(), nullptr); // preparing restores it

    apply (processor, withPlugin);
    EXPECT_EQ (processor.plugins().pendingState(), nullptr); // prepared: restored during the read
    processor.releaseResources();
}

// Follows the choice of instrument beyond the preference: the sampled instrument has to change
// during the read, without a call to prepareToPlay.
TEST_F (SessionStateTest, BuiltInInstrumentIsAppliedWhileReading)
{
    const auto pack = AppPaths::appDataFolder().getChildFile ("Instruments/E-Pianos/Pianet T/Pianet T.sfz");
    // The folder is made first, since writing the file needs it. The sample named in the pack is
    // not created, because the checks below look only at the instrument's id.
    ASSERT_TRUE (pack.getParentDirectory().createDirectory());
    ASSERT_TRUE (pack.replaceWithText ("<region> sample=tone.wav\n"));

    Processor processor;
    apply (processor, "<TonariumState internalInstrument=\"pianet\"/>");
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, juce::String ("pianet"));
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).currentId, juce::String ("pianet"));

    apply (processor, juce::String ("<TonariumState internalInstrument=\"") + InstrumentCatalogue::kSynthId + "\"/>");
    // Choosing the built-in synth leaves the sampled instrument with no id.
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).currentId, juce::String());

    // A missing attribute keeps the choice, which is applied again.
    processor.prefs().edit().play.internalInstrument = "pianet";
    // The edit above changes only the preference; the sampled instrument still has no id until
    // this read applies the kept choice.
    apply (processor, "<TonariumState/>");
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).currentId, juce::String ("pianet"));
}

// Feeds one attribute at a time and checks the member it lands in, which shows both the limits and
// how text that is no number is treated.
TEST_F (SessionStateTest, ReadLimitsClampOutOfRangeValues)
{
    // One row: the attribute, its raw text, a way to read the resulting member and the value it
    // should have.
    struct Case
    {
        const char* attribute;
        const char* text;
        // Returns double so that one table can serve enums, integers, floats and masks; a double
        // holds each 32-bit integer and each float exactly.
        std::function<double (Processor&)> member;
        // Compared as a double, so a limit stored as a float is written as one: 0.8f widened is
        // not the same number as 0.8.
        double expected;
    };

    // Text without a number reads as 0 and is then limited: "soon" gives 1 second, "fast" gives 20
    // bpm. Trailing letters are dropped, so "-12ms" is -12. For metroBpm "inf" gives the lower
    // limit, not 400. Masks keep their low four bits: 18 is 16 + 2, which leaves 2, and -1 leaves
    // 15. Colours keep the low 32 bits: 4294967297 is 2^32 + 1, which leaves 1. A gain of 1e300
    // stops at the largest float, so it stays finite.
    const Case cases[] {
        { "canvasBgFit", "7", [] (auto& p)
          { return (int) UiSettings::of (p.prefs().values()).canvas.canvasBgFit; },
          3 },
        { "canvasBgFit", "-2", [] (auto& p)
          { return (int) UiSettings::of (p.prefs().values()).canvas.canvasBgFit; },
          0 },
        { "canvasBgDim", "2", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).canvas.canvasBgDim; },
          0.8f },
        { "canvasBgDim", "-0.5", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).canvas.canvasBgDim; },
          0 },
        { "canvasBgDim", "nan", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).canvas.canvasBgDim; },
          0 },
        { "videoTargetSeconds", "0", [] (auto& p)
          { return p.prefs().values().video.videoTargetSeconds; },
          1 },
        { "videoTargetSeconds", "soon", [] (auto& p)
          { return p.prefs().values().video.videoTargetSeconds; },
          1 },
        { "videoMaxSizeMB", "-5", [] (auto& p)
          { return p.prefs().values().video.videoMaxSizeMB; },
          0 },
        { "syphonAlphaMode", "5", [] (auto& p)
          { return (int) p.prefs().values().video.syphonAlphaMode; },
          2 },
        { "syphonAlphaMode", "-1", [] (auto& p)
          { return (int) p.prefs().values().video.syphonAlphaMode; },
          0 },
        { "captureSyncMs", "-12ms", [] (auto& p)
          { return p.prefs().values().play.captureSyncMs.load(); },
          -12 },
        { "themeMode", "99999999999999999999", [] (auto& p)
          { return (int) UiSettings::of (p.prefs().values()).look.themeMode; },
          2147483647 },
        { "accentColour", "-1", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).look.accentColour; },
          0xffffffffu },
        { "accentColour", "4294967297", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).look.accentColour; },
          1 },
        { "accentColour", "red", [] (auto& p)
          { return UiSettings::of (p.prefs().values()).look.accentColour; },
          0 },
        { "srcAppTracks", "18", [] (auto& p)
          { return ProcessorProbe::mixer (p).controls (0).trackMask.load(); },
          2 },
        { "srcInputTracks", "-1", [] (auto& p)
          { return ProcessorProbe::mixer (p).controls (2).trackMask.load(); },
          15 },
        { "metroBpm", "10", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().bpm.load(); },
          20 },
        { "metroBpm", "1000", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().bpm.load(); },
          400 },
        { "metroBpm", "fast", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().bpm.load(); },
          20 },
        { "metroBpm", "inf", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().bpm.load(); },
          20 },
        { "metroNum", "0", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().numerator.load(); },
          1 },
        { "metroNum", "99", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().numerator.load(); },
          16 },
        { "metroDen", "64", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().denominator.load(); },
          32 },
        { "metroDen", "-4", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().denominator.load(); },
          1 },
        { "metroSubdiv", "-3", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().subdivision.load(); },
          1 },
        { "metroSubdiv", "9", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().subdivision.load(); },
          4 },
        { "metroVolume", "2", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().volume.load(); },
          1 },
        { "metroVolume", "-1", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().volume.load(); },
          0 },
        { "metroSound", "7", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().sound.load(); },
          3 },
        { "metroSound", "-2", [] (auto& p)
          { return ProcessorProbe::metronome (p).controls().sound.load(); },
          0 },
        { "synthVolume", "nan", [] (auto& p)
          { return p.play().synthVolume(); },
          0 },
        { "recClipSeconds", "0.5", [] (auto& p)
          { return ProcessorProbe::recorder (p).recClipSeconds; },
          1 },
        { "recClipSeconds", "301", [] (auto& p)
          { return ProcessorProbe::recorder (p).recClipSeconds; },
          300 },
        { "recClipSeconds", "long", [] (auto& p)
          { return ProcessorProbe::recorder (p).recClipSeconds; },
          1 },
        { "playerTempoScale", "0.1", [] (auto& p)
          { return p.midiFile().transport().tempoScale.load(); },
          0.25 },
        { "playerTempoScale", "3", [] (auto& p)
          { return p.midiFile().transport().tempoScale.load(); },
          2 },
        { "playerTrackSolo", "-2147483648", [] (auto& p)
          { return p.midiFile().transport().trackSolo.load(); },
          0x80000000u },
        { "srcDesktopGain", "1e300", [] (auto& p)
          { return ProcessorProbe::mixer (p).controls (1).gain.load(); },
          std::numeric_limits<float>::max() },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, so a value left by the row before cannot pass for the
        // result.
        Processor processor;
        apply (processor, juce::String ("<TonariumState ") + c.attribute + "=\"" + c.text + "\"/>");
        EXPECT_DOUBLE_EQ (c.member (processor), c.expected) << c.attribute << "=" << c.text;
    }
}

// A missing attribute follows one of two rules: take a fixed default or keep the present value.
// Starting from non-default values tells the two apart, except for videoFps, which is 30 either
// way.
TEST_F (SessionStateTest, MissingAttributesTakeDefaultsOrKeepValues)
{
    Processor processor;
    setEveryNonDefault (processor);
    // Saves the shared settings too, since the read takes them from prefs.xml when the session
    // lacks them.
    processor.prefs().save();
    apply (processor, "<TonariumState/>");

    // Kept: the settings whose rows say so.
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, juce::String ("wurlitzer"));
    // The accent paint is kept although the accent colour, checked further down, goes back to its
    // default; the two follow different rules.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.accentPaint, juce::String ("ff102030"));
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).canvas.canvasTransparent);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.canvasBgFit, CanvasFit::stretch);
    EXPECT_FLOAT_EQ (UiSettings::of (processor.prefs().values()).canvas.canvasBgDim, 0.5f);
    EXPECT_TRUE (processor.prefs().values().video.syphonEnabled);
    EXPECT_FALSE (processor.prefs().values().play.playerSyncMetronomeTempo);
    EXPECT_EQ (processor.prefs().values().video.videoSaveDir, juce::String ("/takes/video"));

    // Defaults, some of which differ from the member's initial value.
    EXPECT_EQ (processor.prefs().values().play.soundSource.load(), SoundSource::sampled);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.accentColour, 0xffff5b5bu);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, -1);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.vizColorMap, -1);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).window.statusBarVisible);
    for (auto item : UiSettings::of (processor.prefs().values()).window.statusBarItem)
        EXPECT_TRUE (item);
    EXPECT_TRUE (processor.prefs().values().audioDevice.inputMono);
    EXPECT_EQ (processor.prefs().values().video.videoFps, 30);
    EXPECT_EQ (processor.prefs().values().video.videoAlphaCodec, 1);
    EXPECT_EQ (processor.prefs().values().play.captureSyncMs.load(), 0);
    EXPECT_FALSE (processor.prefs().values().play.playerInMidiTakes.load());
    EXPECT_FLOAT_EQ (processor.play().synthVolume(), 0.7f);
    for (int slot = 0; slot < 3; ++slot)
    {
        // A missing mask becomes 1, not 0, so each of the three sources falls back to the first
        // track and not to none.
        EXPECT_FLOAT_EQ (ProcessorProbe::mixer (processor).controls (slot).gain.load(), 1.0f);
        EXPECT_EQ (ProcessorProbe::mixer (processor).controls (slot).trackMask.load(), 1);
    }
    EXPECT_DOUBLE_EQ (ProcessorProbe::metronome (processor).controls().bpm.load(), 120.0);
    EXPECT_EQ (ProcessorProbe::metronome (processor).controls().numerator.load(), 4);
    EXPECT_EQ (ProcessorProbe::metronome (processor).controls().denominator.load(), 4);
    EXPECT_EQ (ProcessorProbe::metronome (processor).controls().subdivision.load(), 1);
    EXPECT_FLOAT_EQ (ProcessorProbe::metronome (processor).controls().volume.load(), 0.7f);
    EXPECT_EQ (ProcessorProbe::metronome (processor).controls().sound.load(), 0);
    EXPECT_TRUE (ProcessorProbe::metronome (processor).controls().accent.load() && ProcessorProbe::metronome (processor).controls().audible.load() && ProcessorProbe::metronome (processor).controls().hostSync.load());
    EXPECT_FALSE (ProcessorProbe::metronome (processor).controls().inCapture.load());
}

// Checks that a read reaches the parts that depend on the settings, not only the stored values.
TEST_F (SessionStateTest, InputMonoReachesTheInputTapAndTrackMasksTheRecordTracks)
{
    Processor processor;
    apply (processor, "<TonariumState inputMono=\"0\" srcAppTracks=\"2\" srcDesktopTracks=\"8\" srcInputTracks=\"0\"/>");
    EXPECT_FALSE (processor.prefs().values().audioDevice.inputMono);
    EXPECT_FALSE (ProcessorProbe::audioInput (processor).inputMeterTap.mono.load());
    // Bit n of a mask stands for track n, counted from 0: mask 2 gives track 1, mask 8 gives track
    // 3 and mask 0 adds none, so two tracks are active.
    EXPECT_EQ (processor.takes().activeRecordTracks(), (juce::Array<int> { 1, 3 }));
    EXPECT_EQ (ProcessorProbe::recordTracks (processor).activeRecordTrackCount, 2);

    apply (processor, "<TonariumState/>");
    EXPECT_TRUE (ProcessorProbe::audioInput (processor).inputMeterTap.mono.load());
    // All three masks return to 1, so the sources share track 0 and the count is one, not three.
    EXPECT_EQ (ProcessorProbe::recordTracks (processor).activeRecordTrackCount, 1);
}

TEST_F (SessionStateTest, SavedAccentsAreTrimmedAndCutTo32Bits)
{
    writePrefsWithoutSharedSettings();
    Processor processor;
    // A value that is not in the new list shows that reading replaces the list and does not append
    // to it.
    UiSettings::of (processor.prefs().edit()).look.savedAccents = { 7 };

    apply (processor, "<TonariumState savedAccents=\" 4278190335 ,,4294901760,8589934593\"/>");
    // Spaces around an entry and the empty entry between the two commas are dropped. 8589934593 is
    // 2^33 + 1, so its low 32 bits are 1; the other two are 0xff0000ff and 0xffff0000.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 0xff0000ff, 0xffff0000, 1 }));

    // Found only in the session, the list moves into prefs.xml.
    const auto prefs = juce::parseXML (sessionPrefsFile());
    ASSERT_NE (prefs, nullptr);
    // What is stored is the cleaned list in decimal, not the text the session held.
    EXPECT_EQ (prefs->getStringAttribute ("savedAccents"), juce::String ("4278190335,4294901760,1"));
}

// The session's missing list first empties the one in memory; only then may prefs.xml fill it. The
// value 7 must be gone in both halves.
TEST_F (SessionStateTest, MissingSavedAccentsEmptyTheListUntilPrefsRefillIt)
{
    {
        writePrefsWithoutSharedSettings();
        Processor processor;
        UiSettings::of (processor.prefs().edit()).look.savedAccents = { 7 };
        apply (processor, "<TonariumState/>");
        EXPECT_TRUE (UiSettings::of (processor.prefs().values()).look.savedAccents.empty());
    }
    {
        // Written afresh, as the first half has already read, and may have saved, the file.
        ASSERT_TRUE (sessionPrefsFile().replaceWithText ("<TonariumPrefs savedAccents=\"1,2\"/>"));
        Processor processor;
        UiSettings::of (processor.prefs().edit()).look.savedAccents = { 7 };
        apply (processor, "<TonariumState/>");
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 1, 2 }));
    }
}

// Reads the same session text twice: once with a prefs.xml that holds its own values, once with
// one that holds none of them.
TEST_F (SessionStateTest, PreferencesWinWhereTheyHoldAValue)
{
    const juce::String state ("<TonariumState glowEnabled=\"0\" glowAmount=\"0.5\" globalFont=\"Session Font\""
                              " noteNames=\"7\" recordFormat=\"1\" savedAccents=\"9\" themeMode=\"2\"/>");
    {
        // Every value here differs from the session's, so each check below can tell which source
        // it came from. It has to be in place before the read.
        ASSERT_TRUE (sessionPrefsFile().replaceWithText ("<TonariumPrefs glowEnabled=\"1\" glowAmount=\"1.5\" globalFont=\"Prefs Font\""
                                                         " noteNames=\"1\" recordFormat=\"2\" savedAccents=\"3,4\"/>"));
        Processor processor;
        apply (processor, state);
        EXPECT_TRUE (UiSettings::of (processor.prefs().values()).look.glowEnabled);
        EXPECT_FLOAT_EQ (UiSettings::of (processor.prefs().values()).look.glowAmount, 1.5f);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.globalFont, juce::String ("Prefs Font"));
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.noteNames, NoteNameStyle::syllablesDoSi);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).takes.recordFormat, RecordFormat::midi);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.savedAccents, (std::vector<juce::uint32> { 3, 4 }));
        EXPECT_EQ ((int) UiSettings::of (processor.prefs().values()).look.themeMode, 2); // not a preference
    }
    {
        writePrefsWithoutSharedSettings();
        Processor processor;
        // With no preference in the way the session decides. Its note name style 7 is above the
        // highest style, 2, and is limited to that.
        apply (processor, state);
        EXPECT_FALSE (UiSettings::of (processor.prefs().values()).look.glowEnabled);
        EXPECT_FLOAT_EQ (UiSettings::of (processor.prefs().values()).look.glowAmount, 0.5f);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.globalFont, juce::String ("Session Font"));
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.noteNames, NoteNameStyle::syllablesDoTi); // clamped
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).takes.recordFormat, RecordFormat::video);

        // The session's values moved into prefs.xml, which kept its own settings.
        const auto prefs = juce::parseXML (sessionPrefsFile());
        ASSERT_NE (prefs, nullptr);
        EXPECT_EQ (prefs->getStringAttribute ("glowAmount"), juce::String ("0.5"));
        EXPECT_EQ (prefs->getStringAttribute ("globalFont"), juce::String ("Session Font"));
        // This attribute is not in the session text, so finding it shows that the file was updated
        // and not written anew from the session.
        EXPECT_EQ (prefs->getStringAttribute ("editGridPx"), juce::String ("16"));
    }
}

// A newer version number is worth a log line but no refusal: the known setting is still applied
// and the unknown one passes without error.
TEST_F (SessionStateTest, NewerSchemaIsLoggedAndStillRead)
{
    // The current version is 1, so only 2 counts as newer. An older number and a missing attribute
    // stay silent.
    const std::pair<const char*, bool> cases[] { { "schemaVersion=\"2\"", true }, { "schemaVersion=\"1\"", false }, { "schemaVersion=\"0\"", false }, { "", false } };
    const juce::String message ("Processor state was written by a newer Tonarium (schema 2 > 1); reading what is understood and ignoring the rest.");

    for (const auto& [attribute, logged] : cases)
    {
        Processor processor;
        const CapturedLog log;
        apply (processor, juce::String ("<TonariumState ") + attribute + " themeMode=\"3\" futureSetting=\"x\"/>");
        EXPECT_EQ (log.contains (message), logged) << attribute;
        EXPECT_EQ ((int) UiSettings::of (processor.prefs().values()).look.themeMode, 3);
    }
}

// The root element's name decides whether the text is a state at all, and upper or lower case
// makes no difference to it.
TEST_F (SessionStateTest, RootNameIsComparedWithoutCase)
{
    Processor processor;
    apply (processor, "<tonariumSTATE themeMode=\"2\"/>");
    EXPECT_EQ ((int) UiSettings::of (processor.prefs().values()).look.themeMode, 2);

    // Taken after the first read, so the foreign root has to leave the result of that read alone,
    // both in memory and in prefs.xml.
    const auto before = stateOf (processor);
    const auto prefsBefore = sessionPrefsFile().loadFileAsString();
    apply (processor, "<OtherState themeMode=\"1\"/>");
    EXPECT_EQ (bytesOf (stateOf (processor)), bytesOf (before));
    EXPECT_EQ (sessionPrefsFile().loadFileAsString(), prefsBefore);
}

// Covers the two folders the session stores, one for video and one for recordings, which follow
// the same rule.
TEST_F (SessionStateTest, SavedPathsMustBeAbsolute)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        const char* text;
        juce::String expected;
        bool logged;
    };
    // The expectations are those of a system with / as the root: there a path with a drive letter
    // is not absolute, and ~ stands for the home folder. An empty path keeps the earlier folder
    // too, but without a warning.
    const Case cases[] {
        { "/media/takes", "/media/takes", false },
        { "~/Takes", home.getChildFile ("Takes").getFullPathName(), false },
        { "C:\\Users\\me\\Takes", "/earlier", true },
        { "Takes/today", "/earlier", true },
        { "", "/earlier", false },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.prefs().edit().video.videoSaveDir = "/earlier";
        ProcessorProbe::recorder (processor).recSaveDir = juce::File ("/earlier");
        const CapturedLog log;
        apply (processor, juce::String ("<TonariumState videoSaveDir=\"") + c.text + "\" recSaveDir=\"" + c.text + "\"/>");
        EXPECT_EQ (processor.prefs().values().video.videoSaveDir, c.expected) << c.text;
        EXPECT_EQ (ProcessorProbe::recorder (processor).recSaveDir.getFullPathName(), c.expected) << c.text;
        const auto warning = "State: ignoring a non-absolute saved path '" + juce::String (c.text) + "' (written on another platform?)";
        const auto lines = log.lines();
        // Both attributes carry the same text, so a rejected path is reported twice with identical
        // wording.
        EXPECT_EQ (std::count (lines.begin(), lines.end(), warning), c.logged ? 2 : 0) << c.text; // one per folder
    }
}

// The processor is never prepared here, so the element stays pending throughout and can be looked
// at between reads.
TEST_F (SessionStateTest, PluginElementWaitsUntilARead)
{
    Processor processor;
    // Written in lower case: the element's name is matched without regard to case, as the root's
    // is.
    apply (processor, "<TonariumState><externalinstrument name=\"first\"/></TonariumState>");
    ASSERT_NE (processor.plugins().pendingState(), nullptr);
    EXPECT_EQ (processor.plugins().pendingState()->getStringAttribute ("name"), juce::String ("first"));

    // A read without the element keeps the pending one; a read with one replaces it.
    apply (processor, "<TonariumState/>");
    ASSERT_NE (processor.plugins().pendingState(), nullptr);
    EXPECT_EQ (processor.plugins().pendingState()->getStringAttribute ("name"), juce::String ("first"));

    apply (processor, "<TonariumState><ExternalInstrument name=\"second\"/></TonariumState>");
    ASSERT_NE (processor.plugins().pendingState(), nullptr);
    EXPECT_EQ (processor.plugins().pendingState()->getStringAttribute ("name"), juce::String ("second"));
}

// A block is checked as a whole before any setting is applied, so a refused one may not leave a
// partial change in memory or in prefs.xml.
TEST_F (SessionStateTest, UnusableBlocksChangeNothing)
{
    Processor processor;
    setEveryNonDefault (processor);
    // Saved first so that prefs.xml exists with real content; comparing it later would mean little
    // if it were missing.
    processor.prefs().save();
    const auto before = stateOf (processor);
    const auto prefsBefore = sessionPrefsFile().loadFileAsString();

    const auto good = blockOf ("<TonariumState themeMode=\"2\" soundSource=\"1\"/>");
    // One more than the real magic, the smallest possible difference.
    auto wrongMagic = blockOf ("<TonariumState themeMode=\"2\"/>", 0x21324357);
    auto zeroLength = good;
    // Index 1 is the second 32-bit word of the header, the length; the text behind it stays
    // untouched.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    auto negativeLength = good;
    // Read as a signed integer this length is below zero, though its low bits look like a
    // plausible small size. swapIfBigEndian keeps the stored bytes little-endian on any machine.
    static_cast<juce::uint32*> (negativeLength.getData())[1] = juce::ByteOrder::swapIfBigEndian (0x80000010u);
    auto shortLength = good;
    // <TonariumState is 14 bytes, the space 1 and themeMode="2" 13, together 28. The byte after
    // that is a space, not the final zero.
    static_cast<juce::uint32*> (shortLength.getData())[1] = juce::ByteOrder::swapIfBigEndian (28u); // ends after themeMode="2"

    // The announced length ends after a complete element that a second root follows: what the
    // length covers is a valid document, so only the check for the block's end can refuse it.
    const juce::String firstRoot ("<TonariumState themeMode=\"2\" soundSource=\"1\"/>");
    auto secondRoot = blockOf (firstRoot + "<TonariumState themeMode=\"0\"/>");
    // The first root is 46 bytes long, so the length ends at its closing bracket and the next byte
    // is the < of the second root.
    static_cast<juce::uint32*> (secondRoot.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) firstRoot.getNumBytesAsUTF8());

    // The three cut blocks keep a header that announces the full text. Removing 6 bytes takes the
    // final zero and the last 5 of the text, and 8 + 28 leaves the header and an unfinished
    // element that ends neatly after an attribute.
    const std::pair<const char*, juce::MemoryBlock> blocks[] {
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "length inside the text", shortLength },
        { "length ends before a second root", secondRoot },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "cut text", juce::MemoryBlock (good.getData(), good.getSize() - 6) },
        { "cut after an attribute", juce::MemoryBlock (good.getData(), 8 + 28) },
        { "not XML", blockOf ("TonariumState themeMode=2") },
    };

    for (const auto& [name, block] : blocks)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (bytesOf (stateOf (processor)), bytesOf (before)) << name;
        // Reading normally moves session values into prefs.xml, so the file has to be checked
        // apart from the state.
        EXPECT_EQ (sessionPrefsFile().loadFileAsString(), prefsBefore) << name;
    }

    // A null pointer and a negative size must be turned away before the header is looked at.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -1);
    EXPECT_EQ (bytesOf (stateOf (processor)), bytesOf (before));
}

// Reads damaged blocks for about two seconds. It cannot know what a mutated text should give, so
// it checks properties that hold for any input: refused blocks change nothing, values stay within
// limits, and a written state reads back unchanged.
TEST_F (SessionStateTest, MutatedBlocksNeverBreakTheReader)
{
    // One processor serves all runs, so each starts from whatever the previous one left, which
    // reaches more combinations than a fresh one would.
    Processor processor;
    const auto golden = goldenText();
    const auto goldenBlock = blockOf (golden);
    TextMutator mutator ("<>/=\"' &;#x0123456789-.,~TonariumStateExternalInstrument\r\n", 13);
    auto& random = mutator.getRandom();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (2000);
    // Bounded by time and not by a count, so the number of runs depends on the machine. The run
    // number picks the kind of damage in turn.
    for (int run = 0; std::chrono::steady_clock::now() < deadline; ++run)
    {
        const auto before = stateOf (processor);
        juce::MemoryBlock block;
        bool mustChangeNothing = true;

        switch (run % 4)
        {
            case 0: // truncated inside the text
                // nextInt gives at most the block size minus 2, so the final zero and at least one
                // byte of text are missing, while a header that survives still announces the full
                // length.
                block = juce::MemoryBlock (goldenBlock.getData(), (size_t) random.nextInt ((int) goldenBlock.getSize() - 1));
                break;
            case 1: // wrong magic
                block = goldenBlock;
                // The value combined by exclusive or is between 1 and 255, never 0, so the chosen
                // magic byte is sure to change.
                static_cast<juce::uint8*> (block.getData())[random.nextInt (4)] ^= (juce::uint8) (1 + random.nextInt (255));
                break;
            case 2: // more bytes than the length says: the text is read, the rest ignored
                block = goldenBlock;
                // Adds 1 to 64 copies of 5 bytes. The length in the header still points at the
                // final zero, so the text itself is intact.
                for (int i = random.nextInt (64); i >= 0; --i)
                    block.append ("\xff<X/>", 5);
                mustChangeNothing = false;
                break;
            default: // mutated text
                // blockOf computes the length for the mutated text, so the damage gets past the
                // header checks and reaches the XML parser.
                block = blockOf (mutator.mutate (golden));
                mustChangeNothing = false;
                break;
        }

        processor.setStateInformation (block.getData(), (int) block.getSize());
        const auto after = stateOf (processor);

        if (mustChangeNothing)
        {
            // An ASSERT ends the test at the first bad run; going on would repeat the failure
            // until the time is up and hide where it began.
            ASSERT_EQ (bytesOf (after), bytesOf (before)) << "run " << run;
        }

        // The limits hold whatever was read, and what was read writes and reads back alike.
        ASSERT_TRUE (UiSettings::of (processor.prefs().values()).canvas.canvasBgFit >= CanvasFit::fill && UiSettings::of (processor.prefs().values()).canvas.canvasBgFit <= CanvasFit::tile);
        // A comparison with NaN is false, so the range checks on floating-point values also fail
        // if one got through.
        ASSERT_TRUE (UiSettings::of (processor.prefs().values()).canvas.canvasBgDim >= 0.0f && UiSettings::of (processor.prefs().values()).canvas.canvasBgDim <= 0.8f);
        ASSERT_TRUE ((int) UiSettings::of (processor.prefs().values()).chords.noteNames >= 0 && (int) UiSettings::of (processor.prefs().values()).chords.noteNames <= 2);
        ASSERT_TRUE ((int) processor.prefs().values().video.syphonAlphaMode >= 0 && (int) processor.prefs().values().video.syphonAlphaMode <= 2);
        ASSERT_TRUE (processor.prefs().values().video.videoTargetSeconds >= 1 && processor.prefs().values().video.videoMaxSizeMB >= 0);
        const auto& m = ProcessorProbe::metronome (processor).controls();
        ASSERT_TRUE (m.bpm >= 20.0 && m.bpm <= 400.0 && m.volume >= 0.0f && m.volume <= 1.0f);
        ASSERT_TRUE (m.numerator >= 1 && m.numerator <= 16 && m.denominator >= 1 && m.denominator <= 32);
        ASSERT_TRUE (m.subdivision >= 1 && m.subdivision <= 4 && m.sound >= 0 && m.sound <= 3);
        for (int slot = 0; slot < 3; ++slot)
        {
            const auto& source = ProcessorProbe::mixer (processor).controls (slot);
            // Gain has no fixed range to test against, so it only has to be finite. The mask limit
            // of 15 is the four bits that the reader keeps.
            ASSERT_TRUE (source.trackMask >= 0 && source.trackMask <= 15 && std::isfinite (source.gain.load()));
        }
        // Reading back what was just written has to be a fixed point. A value that the reader
        // limits but the writer stores differently would show here as a changed block.
        processor.setStateInformation (after.getData(), (int) after.getSize());
        ASSERT_EQ (bytesOf (stateOf (processor)), bytesOf (after)) << "run " << run;
    }
}
