/*
 * Feeds short instrument texts to the parser and checks the regions, skipped names and error
 * messages that come back. Parser::parse fills the instrument it is handed and returns a result
 * whose error text starts with the line at fault. Note names are also tested on their own through
 * parseKey, and the last test uses very long input.
 */
#include "sfz/Parser.h"

#include <gtest/gtest.h>

using sfz::ParsedInstrument;
using sfz::Parser;

// A region starts from the values of its group, which starts from those of its global. The first
// region thus gets volume -6 from the global and tune 10 from the group, while the second replaces
// that tune with -5.
TEST (SfzParser, LevelsInheritDownwardAndResetAtEachHeader)
{
    ParsedInstrument p;
    const auto result = Parser::parse (R"(
<control> default_path=Samples\Piano/
<global> volume=-6 ampeg_release=0.5
<group> lovel=0 hivel=63 tune=10
<region> sample=a.wav key=60
<region> sample=b.wav lokey=61 hikey=62 pitch_keycenter=61 tune=-5
<group> lovel=64
<region> sample=c d.wav key=c#4 volume=-3
<global>
<region> sample=e.wav
)",
                                       p);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (p.regions.size(), 4u);
    // The backslash is turned into a slash. The path is kept apart from the regions, whose sample
    // names stay as written.
    EXPECT_EQ (p.defaultPath, "Samples/Piano/");

    const auto& a = p.regions[0];
    EXPECT_EQ (a.sample, "a.wav");
    // A single key opcode sets the low key, the high key and the key centre together.
    EXPECT_EQ (a.loKey, 60);
    EXPECT_EQ (a.hiKey, 60);
    EXPECT_EQ (a.keyCenter, 60);
    EXPECT_EQ (a.hiVel, 63);
    EXPECT_FLOAT_EQ (a.volumeDb, -6.0f);
    EXPECT_FLOAT_EQ (a.tuneCents, 10.0f);
    EXPECT_FLOAT_EQ (a.ampegReleaseSeconds, 0.5f);

    EXPECT_FLOAT_EQ (p.regions[1].tuneCents, -5.0f); // the region overrides its group
    EXPECT_EQ (p.regions[1].keyCenter, 61);

    const auto& c = p.regions[2];
    EXPECT_EQ (c.sample, "c d.wav"); // a value may hold spaces
    // c#4 is 61: c4 is 60, and the sharp adds one. That key is found at all shows that the sample
    // value ended before it, despite its own space.
    EXPECT_EQ (c.loKey, 61);
    EXPECT_EQ (c.loVel, 64);
    EXPECT_EQ (c.hiVel, 127); // the new group starts from the global
    EXPECT_FLOAT_EQ (c.tuneCents, 0.0f);
    EXPECT_FLOAT_EQ (c.volumeDb, -3.0f);

    const auto& e = p.regions[3]; // a new <global> drops the old one
    EXPECT_FLOAT_EQ (e.volumeDb, 0.0f);
    // With no ampeg_release in force, the release is 0.001 seconds and not zero.
    EXPECT_FLOAT_EQ (e.ampegReleaseSeconds, 0.001f);
}

// The define is replaced inside the key value, and the comment after it must not become part of
// that value. Opcodes may run on over several lines and still belong to the same region.
TEST (SfzParser, ReadsPlayingOpcodesCommentsAndDefines)
{
    ParsedInstrument p;
    const auto result = Parser::parse (R"(// a comment line
#define $KEY 48
/* a block
   comment */ <region> sample=x.wav key=$KEY // trailing comment
  loop_mode=loop_sustain loop_start=10 loop_end=99 offset=5 end=200
  trigger=release rt_decay=3 group=2 off_by=3 off_mode=normal
  pan=-50 amp_veltrack=0 transpose=-12 pitch_keytrack=50
  ampeg_delay=0.1 ampeg_attack=0.2 ampeg_hold=0.3 ampeg_decay=0.4 ampeg_sustain=40
)",
                                       p);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (p.regions.size(), 1u);
    const auto& r = p.regions[0];
    EXPECT_EQ (r.loKey, 48);
    EXPECT_EQ (r.loopMode, sfz::LoopMode::loopSustain);
    EXPECT_EQ (r.loopStart, 10);
    EXPECT_EQ (r.loopEnd, 99);
    EXPECT_EQ (r.offset, 5);
    EXPECT_EQ (r.end, 200);
    EXPECT_EQ (r.trigger, sfz::Trigger::release);
    EXPECT_FLOAT_EQ (r.rtDecayDbPerSecond, 3.0f);
    EXPECT_EQ (r.group, 2);
    // offBy is optional, so its presence is asserted before it is read.
    ASSERT_TRUE (r.offBy.has_value());
    EXPECT_EQ (*r.offBy, 3);
    EXPECT_EQ (r.offMode, sfz::OffMode::normal);
    EXPECT_FLOAT_EQ (r.pan, -50.0f);
    EXPECT_FLOAT_EQ (r.ampVeltrackPercent, 0.0f);
    EXPECT_EQ (r.transpose, -12);
    EXPECT_FLOAT_EQ (r.pitchKeytrackCents, 50.0f);
    EXPECT_FLOAT_EQ (r.ampegDelaySeconds, 0.1f);
    EXPECT_FLOAT_EQ (r.ampegAttackSeconds, 0.2f);
    EXPECT_FLOAT_EQ (r.ampegHoldSeconds, 0.3f);
    EXPECT_FLOAT_EQ (r.ampegDecaySeconds, 0.4f);
    EXPECT_FLOAT_EQ (r.ampegSustainPercent, 40.0f);
}

TEST (SfzParser, SkipsUnknownOpcodesAndHeadersOnce)
{
    ParsedInstrument p;
    const auto result = Parser::parse ("<region> sample=a.wav fil_type=lpf_2p cutoff=500\n"
                                       "<region> sample=b.wav cutoff=700\n"
                                       "<curve> curve_index=1 v000=0\n",
                                       p);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (p.regions.size(), 2u);
    // Names are listed in order of first appearance, cutoff once although two regions use it. An
    // unknown header is listed with its brackets, and the opcodes under it are not listed.
    EXPECT_EQ (p.skippedOpcodes, juce::StringArray ({ "fil_type", "cutoff", "<curve>" }));
}

TEST (SfzParser, FaultsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] {
        { "<region> sample=a.wav\n<region", "line 2: header '<region' is not closed" },
        { "<region>\nsample=a.wav\nlokey", "line 3: expected opcode=value, found 'lokey'" },
        { "<region> sample=a.wav key=h4", "line 1: bad value 'h4' for key" },
        { "<region> sample=a.wav\n\nvolume=loud", "line 3: bad value 'loud' for volume" },
        { "<region> sample=a.wav loop_mode=forever", "line 1: bad value 'forever' for loop_mode" },
        { "<region> sample=a.wav key=128", "line 1: bad value '128' for key" },
        { "sample=a.wav", "line 1: opcode 'sample' before any header" },
        { "<region> sample=", "line 1: bad value '' for sample" },
        { "<region> =5", "line 1: expected opcode=value, found '=5'" },
        { "/* open comment\n<region> sample=a.wav", nullptr }, // everything is comment: no region, no fault
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ParsedInstrument p;
        const auto result = Parser::parse (c.text, p);
        if (c.error == nullptr)
            EXPECT_TRUE (result.wasOk());
        else
            EXPECT_EQ (result.getErrorMessage(), c.error);
    }
}

TEST (SfzParser, KeysFromNumbersAndNoteNames)
{
    struct Case
    {
        const char* text;
        int key;
    };
    // The key is (octave + 1) × 12 plus the semitone, so c4 is 5 × 12 = 60 and c-1 is 0.
    // Accidentals may cross a letter or octave: cb4 is 59, the same as b3, and e#4 is 65. g#9
    // would be 128, past the last key. An expected -1 means that the text gives no key.
    const Case cases[] { { "60", 60 }, { "c4", 60 }, { "C4", 60 }, { "c#4", 61 }, { "db4", 61 }, { "a0", 21 }, { "c-1", 0 }, { "g9", 127 }, { "b3", 59 }, { "cb4", 59 }, { "e#4", 65 }, { "g#9", -1 }, { "c", -1 }, { "x4", -1 }, { "60.5", -1 }, { "-1", -1 }, { "c4.5", -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto key = Parser::parseKey (c.text);
        EXPECT_EQ (key.value_or (-1), c.key);
    }
}

// No time is measured here, so a slow scan shows only as a long test run.
TEST (SfzParser, LongLinesAndSpaceRunsStayLinear)
{
    // Each of these took minutes when the scanner copied or looked ahead character by character.
    const auto longName = juce::String::repeatedString ("x", 400000);
    const auto spaces = juce::String::repeatedString (" ", 400000);

    ParsedInstrument p;
    ASSERT_TRUE (Parser::parse ("<region> sample=" + longName + ".wav\n<region> sample=a" + spaces + "b.wav key=1", p).wasOk());
    ASSERT_EQ (p.regions.size(), 2u);
    EXPECT_EQ (p.regions[0].sample.length(), 400004);
    // One letter, 400000 spaces and the five characters of "b.wav": spaces inside a value are
    // kept, not collapsed.
    EXPECT_EQ (p.regions[1].sample.length(), 400006);
    EXPECT_EQ (p.regions[1].loKey, 1);

    const auto fault = Parser::parse ("<region> " + longName, p);
    // The error quotes just the first 80 characters of the text it found, so a huge token cannot
    // make a huge message.
    EXPECT_EQ (fault.getErrorMessage(), "line 1: expected opcode=value, found '" + longName.substring (0, 80) + "'");
}
