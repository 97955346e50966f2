/*
 * Checks that one table of rows carries the settings through three XML forms: the session state,
 * the preferences and a layout's Audio child. The round trips start from a fixture of changed
 * values, pass it through a writer and a reader, and compare the texts the rows give at both ends,
 * so a lost value is reported under its key. Other tests hand in single attributes to pin down
 * limits, absent keys and numbers that are not finite, where the forms do not all react alike. The
 * last two cover copies of the settings and preferences text with random damage.
 */
#include "engine/settings/SettingsTable.h"
#include "engine/settings/PrefsElement.h"
#include "uisettings/UiSettings.h"

#include "support/TextMutator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using SettingsTable::Source;

/** Settings where every stored value differs from its default. */
SessionSettings everyNonDefault()
{
    SessionSettings v;
    // A reference into v, so the lines below fill the engine half and the settings half of the one
    // object that is returned.
    auto& s = v.settings;
    s.play.soundSource = SoundSource::midiOut;
    v.engine.synthVolume = 0.5f;
    s.play.internalInstrument = "wurlitzer";
    s.midi.hardwareMidiOutId = "hw:2,0";
    s.midi.hardwareMidiOutName = "Synth";
    UiSettings::of (s).look.themeMode = ThemeMode::light;
    UiSettings::of (s).look.accentColour = 0xff102030;
    UiSettings::of (s).look.accentPaint = "ff102030";
    UiSettings::of (s).canvas.canvasBgColour = 0x80ffffff;
    UiSettings::of (s).canvas.canvasTransparent = true;
    UiSettings::of (s).canvas.canvasBgImage = "/pictures/stage.png";
    UiSettings::of (s).canvas.canvasBgFit = CanvasFit::stretch;
    UiSettings::of (s).canvas.canvasBgDim = 0.5f;
    UiSettings::of (s).look.savedAccents = { 0xff0000ff, 0xffff0000 };
    // The test of missing keys relies on this false: a session without the key must leave it
    // alone. The same goes for the instrument, the recording format, syphonEnabled and
    // playerSyncMetronomeTempo below.
    UiSettings::of (s).look.glowEnabled = false;
    // Inside the 0 to 2 that a read holds this value to. A fixture value of 3.5 would come back as
    // 2 and fail the round trip.
    UiSettings::of (s).look.glowAmount = 1.25f;
    UiSettings::of (s).look.gpuEffects = false;
    UiSettings::of (s).look.particles = false;
    UiSettings::of (s).look.particleStyle = ParticleStyle::beam;
    UiSettings::of (s).look.frameRate = FramePacing::fixed60;
    s.usage = { false, true };
    UiSettings::of (s).look.globalFont = "Plex";
    s.audioDevice.audioOutputDevicePin = "Out";
    s.audioDevice.audioOutputDeviceType = "ALSA";
    s.audioDevice.audioOutputRate = 48000.0;
    s.audioDevice.audioOutputBuffer = 256;
    UiSettings::of (s).look.vizColorMap = 3;
    UiSettings::of (s).chords.noteNames = NoteNameStyle::syllablesDoTi;
    UiSettings::of (s).chords.holdLastChord = true;
    UiSettings::of (s).canvas.editSnap = false;
    // Has to stay within the 8 to 48 that the mutation test expects after a read, and away from
    // the initial 24.
    UiSettings::of (s).canvas.editGridPx = 40;
    UiSettings::of (s).chords.holdLabelOnly = true;
    UiSettings::of (s).chords.holdFadeHeld = true;
    UiSettings::of (s).chords.keepBassNote = true;
    // Differs both from the initial 0 and from the -1 that a session without the key gives, so
    // neither can pass for a value that was read.
    UiSettings::of (s).chords.globalKeyIndex = 14;
    UiSettings::of (s).window.statusBarVisible = false;
    UiSettings::of (s).window.statusBarItem.fill (false);
    s.play.sustainEnabled = true;
    s.play.analysisSource = AnalysisSource::input;
    s.play.passInputToOutput = true;
    // Three different pairs, so sources that were swapped on the way would show. The gains stay
    // within a layout's range of 0 to 1.5, with the last one on its upper end, so the layout round
    // trip does not clamp them.
    v.engine.sources = { EngineSettings::Source { 0.75f, 3 }, { 0.5f, 6 }, { 1.5f, 8 } };
    s.audioDevice.inputDevice = "USB";
    s.audioDevice.inputMono = false;
    v.engine.recClipSeconds = 42.5;
    v.engine.recBitDepth = 24;
    v.engine.recSaveDir = juce::File ("/takes/audio");
    s.video.videoRes = VideoResolution::p720;
    s.video.videoFps = 60;
    s.video.videoFormat = VideoContainer::mov;
    s.video.videoMaxSizeMB = 200;
    s.video.videoTargetSeconds = 90;
    s.video.videoAlpha = true;
    s.video.videoAlphaCodec = 0;
    s.video.videoSaveDir = "/takes/video";
    s.video.syphonEnabled = true;
    s.video.syphonAlphaMode = LiveAlphaMode::both;
    UiSettings::of (s).takes.copyRecordingToClipboard = false;
    // Negative, so the sign has to survive the text form as well.
    s.play.captureSyncMs = -35;
    UiSettings::of (s).takes.recordFormat = RecordFormat::midi;
    UiSettings::of (s).window.midiBrowsePath = "/midi";
    UiSettings::of (s).window.imageBrowsePath = "/images";
    s.lesson.lessonDelayMs = 120;
    s.lesson.studentTrackAccent = "ff00ff00";
    s.lesson.hearLessonPartner = true;
    v.engine.metroBpm = 96.5;
    v.engine.metroNum = 7;
    v.engine.metroDen = 8;
    v.engine.metroSubdiv = 3;
    v.engine.metroVolume = 0.25f;
    v.engine.metroSound = 2;
    v.engine.metroAccent = false;
    v.engine.metroAudible = false;
    v.engine.metroInCapture = true;
    v.engine.metroHostSync = false;
    v.engine.playerFile = "/songs/a.mid";
    v.engine.playerTempoScale = 0.75;
    v.engine.playerLoop = true;
    v.engine.playerTrackMute = 5;
    // Sets bit 31 and bit 1. The top bit shows whether the whole unsigned 32-bit range gets
    // through the text and back.
    v.engine.playerTrackSolo = 0x80000002u;
    v.engine.playerMuteCh10 = false;
    v.engine.playerProgramChanges = true;
    s.play.playerSyncMetronomeTempo = false;
    s.play.playerSendToPluginOut = true;
    s.play.playerInMidiTakes = true;
    return v;
}

/** What a row writes for the values, row by row. */
std::map<juce::String, juce::String> written (const SessionSettings& values)
{
    // Keyed by the row's key, so a second row with the same key would silently replace the first
    // one's text. That is why the first test checks separately that keys are unique.
    std::map<juce::String, juce::String> texts;
    for (const auto& row : SettingsTable::rows())
        texts[row.key] = row.write (values);
    return texts;
}

// Writes the session rows as attributes of a fresh element. It is returned by value, so each
// caller has its own copy.
juce::XmlElement sessionOf (const SessionSettings& values)
{
    juce::XmlElement state ("TonariumState");
    SettingsTable::writeSession (values, state);
    return state;
}

// Runs both phases in their order. With one of them left out, a row read in the other would keep
// whatever the target already held, and a comparison could fail or pass for the wrong reason.
void readWholeSession (const juce::XmlElement& state, SessionSettings& values)
{
    SettingsTable::readSession (state, values, SettingsTable::Phase::beforePrefs);
    SettingsTable::readSession (state, values, SettingsTable::Phase::afterPrefs);
}
} // namespace

// Guards the fixture as much as the table: a new row fails here until everyNonDefault gives its
// member a value whose text differs from the default one.
TEST (SettingsTable, EveryKeyIsDescribedOnceAndEveryValueTheTableWritesDiffersFromItsDefault)
{
    // insert reports false in second when the key is already there, which is how a duplicate is
    // found and named.
    std::set<juce::String> keys;
    for (const auto& row : SettingsTable::rows())
        EXPECT_TRUE (keys.insert (row.key).second) << row.key;

    // A row whose member the fixture does not reach would write its default: the fixture (and so
    // the round trips below) would not cover it.
    const auto defaults = written (SessionSettings {});
    // Both maps come from the same rows, so they hold the same keys and the lookup with at below
    // finds each one.
    const auto changed = written (everyNonDefault());
    for (const auto& [key, text] : changed)
        EXPECT_NE (text, defaults.at (key)) << key;
}

// Compares the texts that the rows write instead of the members, so a new row is covered without a
// change here. Both targets start from the defaults, and since the fixture differs from those in
// each row, a value that was not read back cannot match by chance.
TEST (SettingsTable, TheSessionAndThePrefsReadBackWhatTheyWrite)
{
    const auto original = everyNonDefault();

    SessionSettings fromSession;
    readWholeSession (sessionOf (original), fromSession);

    juce::XmlElement prefs ("TonariumPrefs");
    // The preferences take only the settings half, while a session is written from the engine
    // values too.
    SettingsTable::writePrefs (original.settings, prefs);
    SessionSettings fromPrefs;
    SettingsTable::readPrefs (prefs, fromPrefs.settings);

    const auto expected = written (original);
    const auto session = written (fromSession);
    const auto prefsRead = written (fromPrefs);
    for (const auto& row : SettingsTable::rows())
    {
        // A row may belong to either file or to both. Where it is not stored, the value read stays
        // at its default, so it is compared only where it belongs.
        if (row.inSession())
        {
            EXPECT_EQ (session.at (row.key), expected.at (row.key)) << row.key;
        }

        if (row.inPrefs())
        {
            EXPECT_EQ (prefsRead.at (row.key), expected.at (row.key)) << row.key;
        }

        // Checks both directions: a row of this file must have its attribute, and a row that is
        // not of this file must not leave one behind.
        EXPECT_EQ (prefs.hasAttribute (row.key), row.inPrefs()) << row.key;
        EXPECT_EQ (sessionOf (original).hasAttribute (row.key), row.inSession()) << row.key;
    }
}

TEST (SettingsTable, BothFilesHoldTheSameLimits)
{
    // One stored text and what all three settings must be after reading it. The two settings that
    // the key does not name are expected at their defaults: 1, letters and audio.
    struct Case
    {
        const char* key;
        const char* text;
        float glowAmount;
        NoteNameStyle noteNames;
        RecordFormat recordFormat;
    };

    // Stored in both files, so they must agree on what a stored value gives.
    const Case cases[] {
        { "glowAmount", "3.5", 2.0f, NoteNameStyle::letters, RecordFormat::audio },
        { "glowAmount", "-1", 0.0f, NoteNameStyle::letters, RecordFormat::audio },
        { "glowAmount", "0.75", 0.75f, NoteNameStyle::letters, RecordFormat::audio },
        { "noteNames", "7", 1.0f, NoteNameStyle::syllablesDoTi, RecordFormat::audio },
        { "noteNames", "-4", 1.0f, NoteNameStyle::letters, RecordFormat::audio },
        { "recordFormat", "9", 1.0f, NoteNameStyle::letters, RecordFormat::midi },
        { "recordFormat", "1", 1.0f, NoteNameStyle::letters, RecordFormat::video },
    };

    // Text beyond a limit goes to the nearest end: glowAmount 3.5 gives 2 and -1 gives 0,
    // noteNames 7 gives the last style and -4 the first. Text inside the limits, such as 0.75, is
    // taken as it is.
    for (const auto& c : cases)
    {
        juce::XmlElement element ("any");
        element.setAttribute (c.key, c.text);

        SessionSettings fromSession;
        // These three keys are read in the first phase, so the second is not needed here.
        SettingsTable::readSession (element, fromSession, SettingsTable::Phase::beforePrefs);
        Settings fromPrefs;
        SettingsTable::readPrefs (element, fromPrefs);

        // The session's inner settings and the plain preferences have the same type, so one loop
        // holds both to the same expectations. The address tells which of the two a failure
        // message is about.
        for (const auto* s : { &fromSession.settings, &fromPrefs })
        {
            const auto source = s == &fromPrefs ? "prefs " : "session ";
            EXPECT_FLOAT_EQ (UiSettings::of (*s).look.glowAmount, c.glowAmount) << source << c.key << "=" << c.text;
            EXPECT_EQ (UiSettings::of (*s).chords.noteNames, c.noteNames) << source << c.key << "=" << c.text;
            EXPECT_EQ (UiSettings::of (*s).takes.recordFormat, c.recordFormat) << source << c.key << "=" << c.text;
        }
    }
}

TEST (SettingsTable, AMissingKeyGivesTheSessionsValueButKeepsTheKeptOnes)
{
    // Starting from changed values makes both outcomes visible: a value the session gives goes
    // back, a kept one still shows the fixture's. From defaults the two would look the same.
    auto values = everyNonDefault();
    readWholeSession (juce::XmlElement ("TonariumState"), values);

    // Given by a session without them.
    EXPECT_EQ (values.settings.play.soundSource.load(), SoundSource::sampled);
    EXPECT_EQ (UiSettings::of (values.settings).look.vizColorMap, -1);
    EXPECT_EQ (UiSettings::of (values.settings).chords.globalKeyIndex, -1); // none chosen, not the initial key 0
    EXPECT_TRUE (UiSettings::of (values.settings).look.savedAccents.empty());
    EXPECT_EQ (values.engine.metroBpm, 120.0);
    EXPECT_EQ (values.engine.playerFile, juce::String());
    // The fixture switched all the items off, so true here was set by the read.
    EXPECT_TRUE (UiSettings::of (values.settings).window.statusBarItem[6]);

    // Kept.
    EXPECT_FALSE (UiSettings::of (values.settings).look.glowEnabled);
    EXPECT_EQ (UiSettings::of (values.settings).takes.recordFormat, RecordFormat::midi);
    EXPECT_EQ (values.settings.play.internalInstrument, juce::String ("wurlitzer"));
    EXPECT_TRUE (values.settings.video.syphonEnabled);
    EXPECT_FALSE (values.settings.play.playerSyncMetronomeTempo);

    // prefs.xml keeps whatever it does not hold, lists included.
    auto settings = everyNonDefault().settings;
    // The same empty input as above but with the other rule: the two saved accents, which the
    // session emptied, are still there.
    SettingsTable::readPrefs (juce::XmlElement ("TonariumPrefs"), settings);
    EXPECT_EQ (UiSettings::of (settings).look.savedAccents.size(), 2u);
    EXPECT_EQ (UiSettings::of (settings).canvas.editGridPx, 40);
    EXPECT_TRUE (settings.lesson.hearLessonPartner);
}

TEST (SettingsTable, ALayoutsAudioChildCarriesTheSessionsRowsUnderItsOwnNamesAndOrder)
{
    const auto original = everyNonDefault();
    juce::XmlElement audio ("Audio");
    SettingsTable::writeLayoutAudio (original, audio);

    // The child's names and order are older than the session's and stay as files have them.
    juce::StringArray expectedNames;
    // The kind is the outer loop, so all the gains come before the first track entry. A stem of
    // app gives appGain in the first pass and appTracks only in the second.
    for (const auto* kind : { "Gain", "Tracks" })
        for (const auto& saved : SourceSlots::kSaved)
            expectedNames.add (juce::String (saved.layoutStem) + kind);
    expectedNames.addArray (juce::StringArray { "synthVolume", "inputMono" });

    // Collected by index, because the order of the attributes is part of what is compared.
    juce::StringArray names;
    for (int i = 0; i < audio.getNumAttributes(); ++i)
        names.add (audio.getAttributeName (i));
    EXPECT_EQ (names, expectedNames);

    // Each value is the text the session writes for it, and reads back the same.
    const auto session = sessionOf (original);
    // An empty layoutAudioKey marks a row that a layout does not carry. The others are looked up
    // under two names, such as appGain in the layout and srcAppGain in the session.
    for (const auto& row : SettingsTable::rows())
        if (row.layoutAudioKey.isNotEmpty())
            EXPECT_EQ (audio.getStringAttribute (row.layoutAudioKey), session.getStringAttribute (row.key)) << row.key;

    // Reads into defaults and writes again, so a row the reader skipped would give a different
    // text. The false passed to isEquivalentTo makes a changed attribute order count as a
    // difference.
    SessionSettings read;
    SettingsTable::readLayoutAudio (audio, read);
    juce::XmlElement again ("Audio");
    SettingsTable::writeLayoutAudio (read, again);
    EXPECT_TRUE (again.isEquivalentTo (&audio, false));
}

// Gives both readers the same text, each under its own key for the first source. For 1.6 the
// layout gives 1.5 and the session 1.6; for nan the layout gives 1 and the session 0.
TEST (SettingsTable, ALayoutsAudioChildReadsGuardedWhereASessionDoesNot)
{
    struct Case
    {
        const char* text;
        float layoutGain;  // a layout's: damaged is missing (1), the control's range 0..1.5
        float sessionGain; // a session's: not finite is 0, no range but the float's
    };
    const Case cases[] {
        { "0.5", 0.5f, 0.5f },
        { "1.5", 1.5f, 1.5f },
        { "1.6", 1.5f, 1.6f },
        { "-3", 0.0f, -3.0f },
        { "nan", 1.0f, 0.0f },
        { "inf", 1.0f, 0.0f },
        { nullptr, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "missing");
        juce::XmlElement audio ("Audio"), state ("TonariumState");
        // nullptr means that neither element gets the attribute, which is a different case from
        // one with an empty text.
        if (c.text != nullptr)
        {
            audio.setAttribute ("appGain", c.text);
            state.setAttribute ("srcAppGain", c.text);
        }

        // The fixture's gain is 0.75, which is none of the expected results, so a reader that
        // merely left the old value in place would fail, also for the missing key.
        auto fromLayout = everyNonDefault();
        SettingsTable::readLayoutAudio (audio, fromLayout);
        EXPECT_FLOAT_EQ (fromLayout.engine.sources[0].gain, c.layoutGain);

        auto fromSession = everyNonDefault();
        readWholeSession (state, fromSession);
        EXPECT_FLOAT_EQ (fromSession.engine.sources[0].gain, c.sessionGain);
    }

    // The synth volume keeps its value where a layout has none or a damaged one.
    for (const auto* text : { "inf", "" })
    {
        juce::XmlElement audio ("Audio");
        // Here the empty text stands for no attribute at all, so the loop covers one damaged value
        // and one missing one.
        if (*text != 0)
            audio.setAttribute ("synthVolume", text);
        auto values = everyNonDefault();
        SettingsTable::readLayoutAudio (audio, values);
        // 0.5 is what the fixture set. A gain in the same situation would have gone to 1.
        EXPECT_FLOAT_EQ (values.engine.synthVolume, 0.5f) << text;
    }
}

// Sends the same element through both readers. For nan the session gives 0 where the preferences
// keep what they had, but an infinite value is not kept by the preferences either.
TEST (SettingsTable, ASessionReadsWhatIsNoFiniteNumberAsZeroAndPrefsKeepNaN)
{
    juce::XmlElement element ("any");
    element.setAttribute ("glowAmount", "nan");
    element.setAttribute ("metroVolume", "inf");
    element.setAttribute ("audioOutputRate", "-inf");

    SessionSettings session;
    readWholeSession (element, session);
    EXPECT_EQ (UiSettings::of (session.settings).look.glowAmount, 0.0f);
    // Infinity gives zero, not the upper end of a range, so it is sorted out before any limit
    // could apply.
    EXPECT_EQ (session.engine.metroVolume, 0.0f);

    Settings prefs;
    // Neither the default 1 nor the 0 that the session gives, so finding 1.5 afterwards proves
    // that the value was kept.
    UiSettings::of (prefs).look.glowAmount = 1.5f;
    prefs.audioDevice.audioOutputRate = 44100.0;
    SettingsTable::readPrefs (element, prefs);
    EXPECT_EQ (UiSettings::of (prefs).look.glowAmount, 1.5f);
    EXPECT_EQ (prefs.audioDevice.audioOutputRate, 0.0); // the device's own rate
}

// The widget defaults sit behind a pointer, so copying the settings could leave both objects with
// one tree. Changing the original afterwards, by replacing one type and adding another, would then
// show in the copy as 88 or as a second child.
TEST (Settings, ACopyIsASnapshotTheOriginalDoesNotReachInto)
{
    Settings original;
    juce::XmlElement keyboard ("any");
    keyboard.setAttribute ("kbRange", "49");
    UiSettings::of (original).canvas.setWidgetDefaults ("keyboard", keyboard);
    original.play.captureSyncMs = 12;

    const auto copy = original;
    keyboard.setAttribute ("kbRange", "88");
    UiSettings::of (original).canvas.setWidgetDefaults ("keyboard", keyboard);
    UiSettings::of (original).canvas.setWidgetDefaults ("pianoRoll", keyboard);
    original.play.captureSyncMs = -4;

    // An assertion that ends the test, because the lines below dereference the pointer and the
    // first child.
    ASSERT_NE (UiSettings::of (copy).canvas.widgetDefaults, nullptr);
    ASSERT_EQ (UiSettings::of (copy).canvas.widgetDefaults->getNumChildElements(), 1);
    EXPECT_EQ (UiSettings::of (copy).canvas.widgetDefaults->getChildElement (0)->getStringAttribute ("kbRange"), juce::String ("49"));
    EXPECT_EQ (copy.play.captureSyncMs.load(), 12);
    EXPECT_EQ (UiSettings::of (original).canvas.widgetDefaults->getNumChildElements(), 2);
    // The keyboard entry was replaced before pianoRoll was added, so it is still the first child
    // and has the new range.
    EXPECT_EQ (UiSettings::of (original).canvas.widgetDefaults->getChildElement (0)->getStringAttribute ("kbRange"), juce::String ("88"));
}

// Feeds damaged preferences to the reader and checks that whatever still parses gives values
// within the limits. Each failure prints the damaged text, so the case can be repeated from the
// message.
TEST (PrefsElement, MutatedPreferencesReadAsSettingsWithinTheirLimits)
{
    const auto written = PrefsElement::write (everyNonDefault().settings)->toString();
    // The characters mix digits, signs and the letters of INF and nan with XML markup, so the
    // damage can hit the numbers as well as the structure.
    TextMutator mutator ("0123456789-.e\"<>/= abcINFnan", 17);

    for (int round = 0; round < 400; ++round)
    {
        // Each round starts again from the valid text, so damage does not pile up until nothing
        // parses any more.
        const auto text = mutator.mutate (written);
        const auto element = juce::parseXML (text);
        // parseXML gives a null pointer for text that is not well formed. There is nothing to read
        // then, so the round is skipped.
        if (element == nullptr)
            continue;

        Settings settings;
        PrefsElement::read (*element, settings);

        // Written as two comparisons that must hold, so NaN fails too: any ordered comparison with
        // it is false.
        ASSERT_TRUE (UiSettings::of (settings).look.glowAmount >= 0.0f && UiSettings::of (settings).look.glowAmount <= 2.0f) << text;
        ASSERT_TRUE (UiSettings::of (settings).canvas.editGridPx >= 8 && UiSettings::of (settings).canvas.editGridPx <= 48) << text;
        // Cast to int because a stored number outside the enumerators could otherwise end up in
        // the enum unnoticed.
        ASSERT_TRUE ((int) UiSettings::of (settings).look.particleStyle >= 0 && (int) UiSettings::of (settings).look.particleStyle <= 9) << text;
        ASSERT_TRUE ((int) UiSettings::of (settings).chords.noteNames >= 0 && (int) UiSettings::of (settings).chords.noteNames <= 2) << text;
        // The finite check is needed beside the lower limit, since positive infinity would pass a
        // test for at least zero.
        ASSERT_TRUE (std::isfinite (settings.audioDevice.audioOutputRate) && settings.audioDevice.audioOutputRate >= 0.0) << text;

        // What was read writes and reads back alike.
        Settings again;
        // The first read has already brought the values within their limits, so a second pass must
        // change nothing. Comparing the written texts covers everything the preferences store, not
        // just the members checked above.
        PrefsElement::read (*PrefsElement::write (settings), again);
        ASSERT_EQ (PrefsElement::write (again)->toString(), PrefsElement::write (settings)->toString()) << text;
    }
}
