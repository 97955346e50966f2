/*
 * Checks the wording of messages and the fields of a bug report. Take notes, permission cards and
 * the crash card are compared with the exact text or the decisive part of it. The bug report tests
 * build a Facts value, turn it into a JSON object and check which keys appear, in what order, and
 * how crash times and long summaries come out. The crash time test switches the process's time
 * zone, which a scoped helper puts back.
 */
#include "window/prompts/BugReportFacts.h"
#include "window/prompts/StartupPrompts.h"
#include "window/takes/TakeMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
// Reads the bytes as UTF-8. Giving juce::String a plain char pointer is meant for ASCII, so the
// ellipsis used below needs this.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Sets TZ for the test's life and puts the previous zone back. */
struct ScopedTimeZone
{
    explicit ScopedTimeZone (const char* zone)
    {
        // Copied into a juce::String before setenv runs, because the pointer from getenv may no
        // longer be valid once the environment changes.
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        // Makes the C library read TZ again, so that local times computed from here on use the new
        // zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An empty previous stands for a TZ that was not set, so the variable is removed and not
        // set to an empty text.
        if (previous.isEmpty())
            unsetenv ("TZ");
        else
            setenv ("TZ", previous.toRawUTF8(), 1);
        tzset();
    }
    juce::String previous;
};
} // namespace

TEST (TakeMessages, RefusalsAndEmptyTakesReadAsTheUserShouldSeeThem)
{
    struct Case
    {
        juce::String actual, expected;
    };
    // The free space picks the refusal text. From 1 to just under 1000000000 bytes the disk is
    // named as the cause, even where 999999999 is rounded to 1.0 GB; 1000000000 and more, and also
    // 0, point to the save folder. The toast shows one decimal and the log line two. In
    // copiedToClipboard 0, 1 and 2 give audio, video and MIDI, and the stem count appears from two
    // files on.
    const Case cases[] = {
        { TakeMessages::audioRefused (400000000), "Not enough disk space to record: only 0.4 GB free. Free up space to start recording." },
        { TakeMessages::audioRefused (999999999), "Not enough disk space to record: only 1.0 GB free. Free up space to start recording." },
        { TakeMessages::audioRefused (1000000000), "Could not start recording - the audio file could not be created. Check the save folder in Settings." },
        { TakeMessages::audioRefused (0), "Could not start recording - the audio file could not be created. Check the save folder in Settings." },
        { TakeMessages::audioRefusedLogLine (juce::File ("/rec"), 400000000), "Audio take refused: could not open the recording files in /rec (0.40 GB free)." },
        { TakeMessages::emptyMidiTake (false), "Nothing recorded - no MIDI notes were played during the take" },
        { TakeMessages::emptyMidiTake (true), "Nothing recorded - MIDI file playback isn't recorded, only what you play" },
        { TakeMessages::emptyMidiTakeLogLine (false), "MIDI take empty -- nothing saved" },
        { TakeMessages::emptyMidiTakeLogLine (true), "MIDI take empty -- nothing saved (MIDI file playback is not recorded)" },
        { TakeMessages::copiedToClipboard (0, 1), "Audio copied to clipboard" },
        { TakeMessages::copiedToClipboard (0, 3), "Audio copied to clipboard (3 stems)" },
        { TakeMessages::copiedToClipboard (1, 2), "Video copied to clipboard (2 stems)" },
        { TakeMessages::copiedToClipboard (1, 1, ".mov, ProRes 4444"), "Video (.mov, ProRes 4444) copied to clipboard" },
        { TakeMessages::copiedToClipboard (2, 1), "MIDI copied to clipboard" },
        { TakeMessages::sizeLimitReached (500), "Stopped at the 500 MB size limit" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);
}

TEST (TakeMessages, TheVideoNoteShortensPathsLongerThan52Characters)
{
    // 52 characters is the longest path shown whole. The other path has 1 + 7 + 52 = 60
    // characters, so its last 52 remain behind an ellipsis, which keeps the file name's end in
    // view.
    const auto path52 = juce::String::repeatedString ("a", 52);
    const auto path60 = "/" + juce::String::repeatedString ("b", 7) + path52;
    EXPECT_EQ (TakeMessages::videoSavedNote (path52), "Saved to " + path52);
    EXPECT_EQ (TakeMessages::videoSavedNote (path60), "Saved to " + utf8 ("\xe2\x80\xa6") + path52);
}

TEST (StartupPrompts, EachRefusedCaptureHasItsCardAndOthersNone)
{
    struct Case
    {
        Permission permission;
        const char* title;
        const char* messagePart;
    };
    const Case cases[] = {
        { Permission::microphone, "Tonarium can't use the audio input", "so the input source is off." },
        { Permission::desktopAudio, "Tonarium can't capture desktop audio", "so the Desktop source is off." },
        { Permission::screenRecording, "Tonarium can't record video", "so the take didn't start." },
        { Permission::audioOutputAndInput, "Tonarium can't use the audio output or input", "could not open the audio output nor the audio input" },
    };
    for (const auto& c : cases)
    {
        const auto card = StartupPrompts::permissionCard (c.permission);
        EXPECT_EQ (card.title, juce::String (c.title));
        EXPECT_TRUE (card.message.contains (c.messagePart)) << card.message;
        EXPECT_EQ (card.primaryLabel, juce::String ("OK"));
        EXPECT_TRUE (card.secondaryLabel.isEmpty()) << "one button: a second would do the same";

        // The reporter's cause stands in the card, as a sentence of its own.
        const auto told = StartupPrompts::permissionCard (c.permission, "no PulseAudio or PipeWire sound server runs (Connection refused)");
        EXPECT_TRUE (told.message.contains ("No PulseAudio or PipeWire sound server runs (Connection refused).")) << told.message;
    }
    EXPECT_TRUE (StartupPrompts::permissionCard (Permission::none).title.isEmpty());
    // A value outside the enum must give an empty card, the same as Permission::none.
    EXPECT_TRUE (StartupPrompts::permissionCard ((Permission) 7).title.isEmpty());
}

// The process name is set in both halves of the test, so the card has to decide by inHost and not
// by whether a name is there.
TEST (StartupPrompts, TheCrashCardNamesAHostOnlyForCrashesInsideOne)
{
    TonariumCrashReports::Crash crash;
    // juce::Time counts months from 0, so 2 is March, as the expected text says. The final true
    // makes it local time.
    crash.when = juce::Time (2026, 2, 7, 9, 5, 0, 0, true);
    crash.process = "Some Host";

    const juce::String tail (". Sending a report helps us fix it - the crash details are attached automatically, you only need to say what you were doing.");
    crash.inHost = false;
    EXPECT_EQ (StartupPrompts::crashCard (crash).message, "Tonarium quit unexpectedly on 7 Mar 2026 9:05" + tail);
    crash.inHost = true;
    EXPECT_EQ (StartupPrompts::crashCard (crash).message, "Tonarium (in Some Host) quit unexpectedly on 7 Mar 2026 9:05" + tail);
    EXPECT_EQ (StartupPrompts::crashCard (crash).primaryLabel, juce::String ("Report it"));
}

TEST (BugReportFacts, KeysKeepTheirOrderAndOptionalOnesAppearOnlyWhenSet)
{
    BugReportFacts::Facts facts;
    facts.appVersion = "0.1.0";
    facts.wrapper = "Standalone";
    facts.editorWidth = 1100;
    facts.editorHeight = 720;

    // Joins the property names in the order the object holds them, which is the order they were
    // added, so one comparison covers both presence and order.
    const auto keysOf = [] (const juce::DynamicObject::Ptr& o)
    {
        juce::StringArray keys;
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
        return keys.joinIntoString (",");
    };

    // These keys come first in all three objects below, whether or not optional facts are set.
    const juce::String always ("appVersion,os,osIs64Bit,device,cpu,cpuCores,ramMB,language,wrapper,");
    auto bare = BugReportFacts::toObject (facts);
    // Without optional facts there is no host, hostedPlugin, audio device or recentCrashes key at
    // all. midiInputs is not optional: it appears as an empty list.
    EXPECT_EQ (keysOf (bare), always + "sampleRate,blockSize,layout,editorSize,sourceMode,midiInputs");
    EXPECT_EQ (bare->getProperty ("editorSize").toString(), juce::String ("1100x720"));
    EXPECT_EQ (juce::JSON::toString (bare->getProperty ("midiInputs"), true), juce::String ("[]"));

    facts.host = juce::String ("Unknown");
    facts.hostedPlugin = juce::String ("Synth");
    facts.audioDevice = juce::String ("(none open)");
    facts.midiInputs.push_back ({ "Keys", true });
    // A crash with nothing filled in is enough to bring in the recentCrashes key.
    facts.crashes.add ({});
    auto full = BugReportFacts::toObject (facts);
    EXPECT_EQ (keysOf (full), always + "host,sampleRate,blockSize,layout,editorSize,sourceMode,hostedPlugin,audioDevice,midiInputs,recentCrashes");
    EXPECT_EQ (juce::JSON::toString (full->getProperty ("midiInputs"), true), juce::String ("[{\"name\": \"Keys\", \"listening\": true}]"));

    // The device type is left out above, where only the device is set, and takes its place before
    // audioDevice once it is given.
    facts.audioDeviceType = juce::String ("ALSA");
    EXPECT_EQ (keysOf (BugReportFacts::toObject (facts)), always + "host,sampleRate,blockSize,layout,editorSize,sourceMode,hostedPlugin,audioDeviceType,audioDevice,midiInputs,recentCrashes");
}

// The same wall clock time is built in three zones, so only the offset may differ: +01:00 for
// Berlin in early March, Z for UTC, and +05:30, which shows that half hours are kept.
TEST (BugReportFacts, CrashesCarryTheirLocalTimeWithItsZoneAndASummaryCut)
{
    struct Case
    {
        const char* zone;
        const char* when;
    };
    const Case cases[] = {
        { "Europe/Berlin", "2026-03-07T14:05:33.120+01:00" },
        { "UTC", "2026-03-07T14:05:33.120Z" },
        { "Asia/Kolkata", "2026-03-07T14:05:33.120+05:30" },
    };

    for (const auto& c : cases)
    {
        // Must come before the juce::Time below, because that turns local fields into a moment
        // using the zone in force. It lasts to the end of the loop body, so the text is written in
        // the same zone.
        const ScopedTimeZone zone (c.zone);
        TonariumCrashReports::Crash crash;
        crash.when = juce::Time (2026, 2, 7, 14, 5, 33, 120, true);
        crash.process = "Tonarium";
        crash.version = "0.1.0";
        crash.exception = "SIGSEGV";
        // 5000 characters, more than the report keeps; the check below wants exactly kSummaryChars
        // of them.
        crash.summary = juce::String::repeatedString ("x", 5000);

        BugReportFacts::Facts facts;
        facts.crashes.add (crash);
        const auto crashes = BugReportFacts::toObject (facts)->getProperty ("recentCrashes");
        // Asserted and not just expected, since the next line reads the first entry.
        ASSERT_EQ (crashes.size(), 1);
        const auto& entry = crashes[0];
        EXPECT_EQ (entry["when"].toString(), juce::String (c.when)) << c.zone;
        EXPECT_EQ (entry["summary"].toString().length(), BugReportFacts::kSummaryChars);
        EXPECT_EQ (entry["exception"].toString(), juce::String ("SIGSEGV"));
        // Index 5 counts from 0, so summary must be the sixth key of a crash entry.
        EXPECT_EQ (entry.getDynamicObject()->getProperties().getName (5).toString(), juce::String ("summary"));
    }
}
