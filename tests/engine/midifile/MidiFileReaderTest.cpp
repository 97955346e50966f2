/*
 * Builds MIDI files byte by byte with the Smf helpers, has MidiFileReader read them, and compares
 * the schedule or error text with values worked out by hand or with a second reading. Small cases
 * go through readBytes and then scheduleOf, which copies the schedule out so that its lists can be
 * inspected. Generated and mutated files are held against independent references instead: a replay
 * of the event list, the midicsv program and JUCE's own MidiFile. The random engines have fixed
 * seeds, so a failing round can be repeated; adding or moving a draw in randomFile changes the
 * files made after it.
 */
#include "engine/midifile/MidiFileReader.h"
#include "support/SmfBuilder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace
{
// Ticks per quarter note. Without a tempo event a quarter lasts 0.5 s, so 480 ticks are 0.5 s and
// 960 ticks one second; the expected times below follow from this.
constexpr int kReaderTpq = 480;

// The name reaches the error texts and the search for a tempo in the file name, so tests that
// check either of them pass their own.
MidiFileParseResult readBytes (const juce::MemoryBlock& bytes, const juce::String& name = "test.mid")
{
    return MidiFileReader::read (bytes, name);
}

/** A copy of the schedule read (an empty one, and a failure, when there is none). */
MidiFileSchedule scheduleOf (const MidiFileParseResult& r)
{
    // This check does not stop the test, and the fallback below is an empty schedule. Callers
    // therefore assert a list's size before they index into it.
    EXPECT_TRUE (r.error.isEmpty()) << r.error;
    return r.schedule != nullptr ? *r.schedule : MidiFileSchedule {};
}

/** A one-track file with a note so that it has something to play. */
Smf::Track playable()
{
    Smf::Track t;
    // The track is left without its end-of-track event; callers add it with end().
    t.on (0, 0, 60, 100).off (kReaderTpq, 0, 60);
    return t;
}

// The schedule keeps bar times as floats and the tests compare them exactly. That works because
// the expected values, such as 0.75 or 0.15625, are sums of powers of two and lose nothing in the
// cast.
std::vector<float> expectedBars (std::initializer_list<double> seconds)
{
    std::vector<float> bars;
    for (auto s : seconds)
        bars.push_back ((float) s);
    return bars;
}

/** Captures what TonariumLog writes while it lives. */
class CapturedLog final : public juce::Logger
{
public:
    // The logger in force is remembered before the body replaces it; the other way round this
    // object would restore itself.
    CapturedLog()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    // JUCE keeps a plain pointer to the current logger, so it has to be put back before this
    // object goes out of scope. Several captures would have to end in the reverse order of their
    // start.
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;

private:
    // Not owned: it belongs to whoever installed it and must outlive the capture.
    juce::Logger* previous;
};
} // namespace

TEST (MidiFileReader, FailuresGiveTheirTexts)
{
    auto garbage = juce::MemoryBlock ("hello there", 11);

    // Two bytes after a complete file are enough for the whole file to be refused.
    auto trailing = Smf::file (0, kReaderTpq, { playable().end() });
    trailing.append ("xx", 2);

    auto truncated = Smf::file (0, kReaderTpq, { playable().end() });
    // The track chunk now ends three bytes earlier than the length in its header says.
    truncated.setSize (truncated.getSize() - 3);

    auto missingTrack = Smf::file (1, kReaderTpq, { playable().end() });
    // The file header is "MThd", a four-byte length, then format, track count and division as
    // big-endian pairs. Byte 11 is the low byte of the track count.
    missingTrack[11] = 2; // the header claims two tracks

    // This file parses, but tempo and name events are not channel messages, so it gets the text
    // about playable events rather than the one for a malformed file.
    Smf::Track metaOnly;
    metaOnly.tempo (0, 100).name (0, "Piano").end (100);

    Smf::Track countOnly;
    countOnly.raw (0, { 0xb0, 7, 100 });
    // One full controller message and 1,999,999 pairs of data bytes make 2,000,000 controllers.
    // Running status keeps that to three bytes each, the delay included.
    for (int i = 0; i < 1999999; ++i)
        countOnly.raw (0, { 7, 100 }); // running status
    // with the end-of-track meta event: 2,000,001 events

    struct Case
    {
        const char* fileName;
        juce::MemoryBlock bytes;
        const char* error;
    };

    // A division of 0 gives a tick no length. In 0xe700 the high byte is -25, meaning 25 frames a
    // second, and the low byte gives 0 ticks per frame, so a time in seconds would need a division
    // by zero.
    const Case cases[] {
        { "garbage.mid", garbage, "garbage.mid is not a MIDI file" },
        { "trailing.mid", trailing, "trailing.mid is not a MIDI file" },
        { "truncated.mid", truncated, "truncated.mid is not a MIDI file" },
        { "two.mid", missingTrack, "two.mid is not a MIDI file" },
        { "zero division.mid", Smf::file (0, 0, { playable().end() }), "zero division.mid is not a MIDI file" },
        { "smpte no ticks.mid", Smf::file (0, 0xe700, { playable().end() }), "smpte no ticks.mid is not a MIDI file" },
        { "empty.mid", Smf::file (1, kReaderTpq, {}), "empty.mid has no tracks" },
        { "meta.mid", Smf::file (0, kReaderTpq, { metaOnly }), "meta.mid contains no playable MIDI events" },
        { "big.mid", Smf::file (0, kReaderTpq, { countOnly.end() }), "big.mid is too large (2000001 events)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // The bytes go through a real file here, so this covers the overload that takes its name
        // from the path, unlike the tests that use readBytes.
        const auto result = MidiFileReader::read (Smf::save (c.bytes, c.fileName));
        EXPECT_EQ (result.schedule, nullptr);
        EXPECT_EQ (result.error, juce::String (c.error));
    }
}

TEST (MidiFileReader, MissingFilesAndFoldersAreNotFound)
{
    const auto folder = TestPaths::freshFolder ("notfound");

    EXPECT_EQ (MidiFileReader::read (folder.getChildFile ("nothing.mid")).error, "File not found: nothing.mid");
    // The folder exists but is not a file, so it gets the same text as a path with nothing behind
    // it.
    EXPECT_EQ (MidiFileReader::read (folder).error, "File not found: " + folder.getFileName());
    EXPECT_EQ (MidiFileReader::read (juce::File()).error, "File not found: ");
}

TEST (MidiFileReader, FilesOverTwoHundredMegabytesAreRefusedUnread)
{
    // Sparse: it takes no disk and no time to make, and the reader must not read it.
    const auto f = Smf::save (Smf::file (0, kReaderTpq, { playable().end() }), "huge.mid");
    // One byte past the limit: resize_file extends the valid file with zeros.
    std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) MidiFileReader::kMaxFileBytes + 1);

    EXPECT_EQ (MidiFileReader::read (f).error, "huge.mid is not a MIDI file");
}

TEST (MidiFileReader, AddedNoteOffsCountTowardsTheEventLimit)
{
    // One million and one strikes of one note without a note-off: the reader ends each before
    // the next, which takes the file past the limit.
    Smf::Track t;
    t.on (0, 0, 60, 100);
    // These are 1,000,001 strikes, 1,000,000 added note-offs and the end-of-track event, which
    // gives the 2,000,002 of the error text.
    for (int i = 0; i < 1000000; ++i)
        t.raw (1, { 60, 100 });

    EXPECT_EQ (readBytes (Smf::file (0, kReaderTpq, { t.end() }), "strikes.mid").error,
               "strikes.mid is too large (2000002 events)");
}

TEST (MidiFileReader, RiffWrappedFileReadsLikeThePlainFile)
{
    Smf::Track t;
    // The delays put the note-on at tick 0, the controller at 10 and the note-off at 480. The
    // tempo and end-of-track events do not show up in the schedule, which leaves three events.
    t.tempo (0, 90).on (0, 1, 64, 80).cc (10, 1, 64, 127).off (470, 1, 64).end();
    const auto plain = Smf::file (0, kReaderTpq, { t });

    const auto a = readBytes (plain);
    const auto b = readBytes (Smf::riff (plain));
    const auto sa = scheduleOf (a);
    const auto sb = scheduleOf (b);

    ASSERT_EQ (sa.events.size(), 3u);
    ASSERT_EQ (sb.events.size(), sa.events.size());
    for (size_t i = 0; i < sa.events.size(); ++i)
    {
        EXPECT_EQ (sb.events[i].seconds, sa.events[i].seconds);
        EXPECT_EQ (std::memcmp (sb.events[i].data, sa.events[i].data, 3), 0);
    }
    // A tempo is stored as whole microseconds per quarter. 90 bpm would be 666,666.67, so it
    // cannot come back exactly and needs a tolerance.
    EXPECT_NEAR (sb.startBpm, 90.0, 1e-3);
}

TEST (MidiFileReader, TempoFromTheFileName)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    // Zero means that no tempo was found. 19.9 and 500 are refused while 400 still counts, and a
    // refused number does not end the search: 7bpm is passed over for the later 120 BPM. The
    // number may stand before or after the word, in either case, with separators between them.
    const Case cases[] {
        { "Etude 96bpm", 96.0 },
        { "etude_BPM-96", 96.0 },
        { "take 7 bpm", 0.0 },
        { "song 90 bpm", 90.0 },
        { "song bpm90", 90.0 },
        { "song 500bpm", 0.0 },
        { "groove 7bpm then 120 BPM", 120.0 },
        { "slow_bpm_: 62.5", 62.5 },
        { "no tempo here", 0.0 },
        { "bpm", 0.0 },
        { "400bpm", 400.0 },
        { "19.9bpm", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MidiFileReader::bpmFromFileName (c.name), c.bpm);
    }

    // Only a file without a tempo event takes it, and only into the declared tempo.
    const auto named = readBytes (Smf::file (0, kReaderTpq, { playable().end() }), "song 90 bpm.mid");
    EXPECT_EQ (scheduleOf (named).fileBpm, 90.0);
    // Playback keeps the 120 bpm that a MIDI file without a tempo event implies; the 90 from the
    // name is only declared.
    EXPECT_EQ (scheduleOf (named).startBpm, 120.0);

    Smf::Track withTempo;
    withTempo.tempo (0, 100).on (0, 0, 60, 100).off (kReaderTpq, 0, 60).end();
    // The tempo event wins over the 90 in the name. 100 bpm is exactly 600,000 microseconds per
    // quarter, hence the much tighter tolerance.
    EXPECT_NEAR (scheduleOf (readBytes (Smf::file (0, kReaderTpq, { withTempo }), "song 90 bpm.mid")).fileBpm, 100.0, 1e-9);
}

TEST (MidiFileReader, FirstTempoIsClampedIntoBothFields)
{
    struct Case
    {
        double bpm;
        double expected;
    };
    const Case cases[] { { 10.0, 20.0 }, { 600.0, 400.0 }, { 90.0, 90.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        Smf::Track t;
        // The 200 bpm event at tick 960 must leave both fields alone, since they describe the
        // first tempo.
        t.tempo (0, c.bpm).on (0, 0, 60, 100).off (kReaderTpq, 0, 60).tempo (kReaderTpq, 200).end();
        const auto r = readBytes (Smf::file (0, kReaderTpq, { t }));
        EXPECT_NEAR (scheduleOf (r).startBpm, c.expected, 1e-3);
        EXPECT_NEAR (scheduleOf (r).fileBpm, c.expected, 1e-3);
    }
}

TEST (MidiFileReader, ThreeEightBarsAreOneAndAHalfQuarters)
{
    Smf::Track t;
    // The third argument is a power of two, as the file stores it: 2 to the power 3 is 8, so this
    // is 3/8.
    t.timeSignature (0, 3, 3).on (0, 0, 60, 100).off (kReaderTpq * 6, 0, 60).end(); // 120 bpm: 3 s
    const auto r = readBytes (Smf::file (0, kReaderTpq, { t }));
    const auto s = scheduleOf (r);

    EXPECT_EQ (s.meterNumerator, 3);
    EXPECT_EQ (s.meterDenominator, 8);
    // Four bars give five lines, because the line that closes the last bar is listed too.
    EXPECT_EQ (s.barTimes, expectedBars ({ 0.0, 0.75, 1.5, 2.25, 3.0 }));
    ASSERT_EQ (s.meterSegs.size(), 1u);
    EXPECT_EQ (s.meterSegs[0].quartersPerBar, 1.5f);
    EXPECT_EQ (s.meterSegs[0].numerator, 3);
    EXPECT_EQ (s.meterSegs[0].denominator, 8);
}

TEST (MidiFileReader, OversizedMetersAreClampedApartForDisplayAndGrid)
{
    Smf::Track t;
    t.timeSignature (0, 33, 2).on (0, 0, 60, 100).off (kReaderTpq * 64, 0, 60).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { t })));

    // One numerator of 33 comes out as two values: 16 in this display field, and 32 in the segment
    // and in the bar lines below.
    EXPECT_EQ (s.meterNumerator, 16);
    EXPECT_EQ (s.meterDenominator, 4);
    EXPECT_EQ (s.barTimes, expectedBars ({ 0.0, 16.0, 32.0 })); // bars of 32 quarters at 0.5 s
    ASSERT_EQ (s.meterSegs.size(), 1u);
    EXPECT_EQ (s.meterSegs[0].numerator, 32);
    EXPECT_EQ (s.meterSegs[0].quartersPerBar, 32.0f);

    // 5/64: the denominator is 32 for display and segments but 64 in the bar lines.
    Smf::Track fine;
    // A 5/64 bar is 5 x 4/64 = 0.3125 quarters, which is 150 ticks or 0.15625 s. The note of 300
    // ticks fills two such bars.
    fine.timeSignature (0, 5, 6).on (0, 0, 60, 100).off (300, 0, 60).end();
    const auto f = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { fine })));
    EXPECT_EQ (f.meterDenominator, 32);
    EXPECT_EQ (f.barTimes, expectedBars ({ 0.0, 0.15625, 0.3125 })); // bars of 150 ticks
    ASSERT_EQ (f.meterSegs.size(), 1u);
    EXPECT_EQ (f.meterSegs[0].denominator, 32);
}

TEST (MidiFileReader, MeterChangeInBarThreeFollowsFourFourBars)
{
    // 4/4 until bar 3 (tick 8 quarters), then 3/4; 120 bpm.
    Smf::Track t;
    // The note-off falls on tick 3840 + 2880 = 6720, or 7 s. Two 4/4 bars take up the first 4 s,
    // and two 3/4 bars of 1.5 s each fill the rest.
    t.on (0, 0, 60, 100).timeSignature (kReaderTpq * 8, 3, 2).off (kReaderTpq * 6, 0, 60).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { t })));

    // The line where 3/4 begins is listed twice: once as the end of the last 4/4 bar.
    EXPECT_EQ (s.barTimes, expectedBars ({ 0.0, 2.0, 4.0, 4.0, 5.5, 7.0 }));
    // One time signature event gives two segments, as the 4/4 that holds before it has its own.
    ASSERT_EQ (s.meterSegs.size(), 2u);
    EXPECT_EQ (s.meterSegs[0].seconds, 0.0f);
    EXPECT_EQ (s.meterSegs[0].numerator, 4);
    EXPECT_EQ (s.meterSegs[1].seconds, 4.0f);
    EXPECT_EQ (s.meterSegs[1].beat, 8.0);
    EXPECT_EQ (s.meterSegs[1].barStartBeat, 8.0);
    // Bars are counted from 0, so the third bar has index 2. The beat fields above count quarters
    // from the start: two bars of four make 8.
    EXPECT_EQ (s.meterSegs[1].barIndex, 2);
    EXPECT_EQ (s.meterSegs[1].numerator, 3);
    EXPECT_EQ (s.meterSegs[1].quartersPerBar, 3.0f);
}

TEST (MidiFileReader, TempoChangesMoveBarLinesWithTheNotes)
{
    // Two tempo events at tick 0 (the last counts) and two at bar 2 (the last counts as well:
    // bar lines and event times follow one tempo map).
    Smf::Track t;
    t.tempo (0, 240).tempo (0, 120).on (0, 0, 60, 100).tempo (kReaderTpq * 4, 30).tempo (0, 60).off (0, 0, 60).on (0, 0, 62, 100).off (kReaderTpq * 4, 0, 62).on (0, 0, 64, 100).off (kReaderTpq * 4, 0, 64).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { t })));

    EXPECT_EQ (s.startBpm, 120.0);
    // The first bar has four quarters at 0.5 s and ends at 2 s; the next two have quarters of 1 s,
    // so their lines fall at 6 and 10 s. Had 240 or 30 bpm counted, the times would differ.
    EXPECT_EQ (s.barTimes, expectedBars ({ 0.0, 2.0, 6.0, 10.0 }));

    std::vector<float> noteOnTimes;
    for (const auto& e : s.events)
        if (e.startsNote())
            noteOnTimes.push_back (e.seconds);
    EXPECT_EQ (noteOnTimes, expectedBars ({ 0.0, 2.0, 6.0 }));

    // The meter never changes here: the tempo change alone opens the second segment. The tempo
    // events that are overridden at the same tick open none.
    ASSERT_EQ (s.meterSegs.size(), 2u);
    EXPECT_EQ (s.meterSegs[1].seconds, 2.0f);
    EXPECT_EQ (s.meterSegs[1].secondsPerQuarter, 1.0f);
    EXPECT_EQ (s.meterSegs[1].barIndex, 1);
}

TEST (MidiFileReader, SmpteTimedFileHasTimesButNoGrid)
{
    Smf::Track t; // 25 frames of 40 ticks: 1000 ticks per second
    // A tick has a fixed length in an SMPTE-timed file, so the 60 bpm event must not matter: 1500
    // ticks stay 1.5 s.
    t.tempo (0, 60).on (0, 0, 60, 100).off (1500, 0, 60).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, 0xe728, { t })));

    ASSERT_EQ (s.events.size(), 2u);
    EXPECT_EQ (s.events[1].seconds, 1.5f);
    // The schedule runs a quarter of a second past its last event: 1.5 + 0.25.
    EXPECT_DOUBLE_EQ (s.lengthSeconds, 1.75);
    // Bars are made of quarters, and this kind of file gives no relation between ticks and
    // quarters.
    EXPECT_TRUE (s.barTimes.empty());
    EXPECT_TRUE (s.meterSegs.empty());
}

TEST (MidiFileReader, NoteSpansPairFirstInFirstOut)
{
    // Channel 0 note 60 struck in two tracks: the span struck first ends at the first note-off.
    Smf::Track a, b, c;
    a.on (0, 0, 60, 90).off (kReaderTpq * 3, 0, 60).end();
    b.on (kReaderTpq, 0, 60, 70).off (kReaderTpq, 0, 60).end();
    // Struck twice in one track without a note-off, then held past the end.
    c.on (0, 1, 50, 40).on (kReaderTpq, 1, 50, 50).off (kReaderTpq, 1, 50).on (0, 1, 52, 60).end (kReaderTpq);
    const auto s = scheduleOf (readBytes (Smf::file (1, kReaderTpq, { a, b, c })));

    struct Span
    {
        float start, end;
        int note, channel, track, velocity;
    };
    // The list is ordered by start time and then by track. Pairing ignores the track: the note-off
    // at 1.0 s stands in track 1 but ends the older strike from track 0, and the one at 1.5 s from
    // track 0 ends the strike of track 1. For note 50 the second strike itself ends the first at
    // 0.5 s.
    const Span expected[] {
        { 0.0f, 1.0f, 60, 0, 0, 90 },
        { 0.0f, 0.5f, 50, 1, 2, 40 },
        { 0.5f, 1.5f, 60, 0, 1, 70 },
        { 0.5f, 1.0f, 50, 1, 2, 50 },
        { 1.0f, 1.75f, 52, 1, 2, 60 },
    };

    ASSERT_EQ (s.noteSpans.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        const auto& got = s.noteSpans[i];
        EXPECT_EQ (got.start, expected[i].start);
        EXPECT_EQ (got.end, expected[i].end);
        EXPECT_EQ (got.note, expected[i].note);
        EXPECT_EQ (got.channel, expected[i].channel);
        EXPECT_EQ (got.track, expected[i].track);
        EXPECT_EQ (got.velocity, expected[i].velocity);
    }
    // This is also where the span of note 52 ends, which has no note-off in the file.
    EXPECT_DOUBLE_EQ (s.lengthSeconds, 1.75);
}

TEST (MidiFileReader, EqualTimesKeepTrackOrderAndEndNotesFirst)
{
    Smf::Track a, b;
    // In the file the new strike comes before the note-off at the same tick.
    a.on (0, 0, 60, 100).on (kReaderTpq, 0, 60, 101).off (0, 0, 60).off (kReaderTpq, 0, 60).end();
    b.program (0, 3, 5).cc (kReaderTpq, 3, 1, 9).end();
    const auto s = scheduleOf (readBytes (Smf::file (1, kReaderTpq, { a, b })));

    // Times become whole milliseconds, 0.5 s giving 500, so that an event fits in a vector of ints
    // and a mismatch prints readably.
    std::vector<std::vector<int>> got;
    for (const auto& e : s.events)
        got.push_back ({ (int) (e.seconds * 1000.0f), e.track, e.data[0], e.data[1], e.data[2] });

    // At 500 ms the note-off moves ahead of the strike within track 0, and track 1 follows. Since
    // the note has ended by then, no extra note-off is added. A program change has one data byte,
    // so its third byte is expected to be 0.
    const std::vector<std::vector<int>> expected {
        { 0, 0, 0x90, 60, 100 },
        { 0, 1, 0xc3, 5, 0 },
        { 500, 0, 0x80, 60, 0 },
        { 500, 0, 0x90, 60, 101 },
        { 500, 1, 0xb3, 1, 9 },
        { 1000, 0, 0x80, 60, 0 },
    };
    EXPECT_EQ (got, expected);
}

TEST (MidiFileReader, TrackNumbersStopAtThirtyOne)
{
    std::vector<Smf::Track> tracks (41);
    for (auto& t : tracks)
        t.end();
    // Only the last of 41 tracks has notes. Its index 40 is stored as 31, while trackCount still
    // reports the full number.
    tracks[40] = playable().end();

    const auto s = scheduleOf (readBytes (Smf::file (1, kReaderTpq, tracks)));
    EXPECT_EQ (s.trackCount, 41u);
    ASSERT_FALSE (s.events.empty());
    EXPECT_EQ (s.events.front().track, 31);
}

TEST (MidiFileReader, ControllersAloneLoadWithoutSpans)
{
    Smf::Track t;
    // The 0x03 is the length of the system exclusive data, its closing 0xf7 included. A controller
    // and a pitch bend are enough for a file to count as playable.
    t.raw (0, { 0xf0, 0x03, 0x7e, 0x09, 0xf7 }).cc (0, 2, 7, 100).raw (10, { 0xe2, 0, 64 }).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { t })));

    ASSERT_EQ (s.events.size(), 2u); // the system exclusive message is dropped
    EXPECT_TRUE (s.noteSpans.empty());
    EXPECT_EQ (s.events[1].data[0], 0xe2);
}

TEST (MidiFileReader, StatusBytesInDataPositionsAreMasked)
{
    Smf::Track t;
    // The top bit is cleared and the event is kept: 0xbc becomes 0x3c, note 60, and 0xff becomes
    // 0x7f. The note-off carries the same 0xbc, so after masking the two still pair up into one
    // span.
    t.raw (0, { 0x90, 0xbc, 0xff }).raw (10, { 0x80, 0xbc, 0x00 }).end();
    const auto s = scheduleOf (readBytes (Smf::file (0, kReaderTpq, { t })));

    ASSERT_EQ (s.events.size(), 2u);
    EXPECT_EQ (s.events[0].data[1], 0x3c);
    EXPECT_EQ (s.events[0].data[2], 0x7f);
    ASSERT_EQ (s.noteSpans.size(), 1u);
    EXPECT_EQ (s.noteSpans[0].note, 0x3c);
}

namespace
{
/** The sounding lists the checkpoints must hold, computed the plain way. */
void expectCheckpointsMatchReplay (const MidiFileSchedule& s)
{
    std::map<int, int> counts;
    std::vector<std::int32_t> sounding;
    std::uint16_t pedal = 0;
    size_t next = 0;

    for (std::int32_t i = 0; i < (std::int32_t) s.events.size(); ++i)
    {
        // The comparison comes before event i is applied: a checkpoint describes the state just
        // before its own event, and the first one is therefore empty.
        if (i % s.checkpointInterval == 0)
        {
            ASSERT_LT (next, s.checkpoints.size());
            const auto& cp = s.checkpoints[next++];
            EXPECT_EQ (cp.eventIndex, i);
            EXPECT_EQ (cp.pedal, pedal);
            // The checkpoints share one chaseNotes array; first and count mark out the slice that
            // belongs to this one.
            const std::vector<std::int32_t> stored (s.chaseNotes.begin() + cp.first, s.chaseNotes.begin() + cp.first + cp.count);
            EXPECT_EQ (stored, sounding) << "checkpoint at " << i;
        }

        const auto& e = s.events[(size_t) i];
        // One number per channel and note, so that the same note on two channels is kept apart.
        const auto key = e.channel() * 128 + e.note();

        if (e.startsNote())
        {
            // A key holds at most 255 strikes. A further one is left out of both the count and the
            // list, which keeps the two in step.
            if (counts[key] < 255)
            {
                ++counts[key];
                sounding.push_back (i);
            }
        }
        else if (e.endsNote() && counts[key] > 0)
        {
            --counts[key];
            // The search runs backwards, so the entry nearest the end goes, and the last entry
            // fills its place. With the list 3, 7, 9, removing 3 leaves 9, 7: the order is not by
            // time once something has been removed.
            for (auto j = (int) sounding.size() - 1; j >= 0; --j)
            {
                const auto& on = s.events[(size_t) sounding[(size_t) j]];
                if (on.channel() == e.channel() && on.note() == e.note())
                {
                    sounding[(size_t) j] = sounding.back();
                    sounding.pop_back();
                    break;
                }
            }
        }
        else if (e.isSustain())
        {
            // Each channel has one bit: a pedal pressed on channel 2 sets 0x0004, and releasing it
            // clears that bit and leaves the others.
            pedal = e.sustainDown() ? (std::uint16_t) (pedal | (1 << e.channel())) : (std::uint16_t) (pedal & ~(1 << e.channel()));
        }
    }

    // The loop would not notice surplus checkpoints at the end, so the count is compared as well.
    EXPECT_EQ (next, s.checkpoints.size());
}

enum class Restrikes
{
    allowed,
    // Needed when the reference is a program that lists just what the file contains, because it
    // would not show note-offs that the reader adds.
    endedFirst
};

/** A valid random file: several tracks of notes (overlapping, on few keys so that pairs
    collide), pedals, controllers and tempo changes. With Restrikes::endedFirst a track never
    strikes a note it has sounding, so the file needs no added note-offs. */
juce::MemoryBlock randomFile (std::mt19937& rng, int numTracks, int eventsPerTrack, Restrikes restrikes = Restrikes::allowed)
{
    std::vector<Smf::Track> tracks ((size_t) numTracks);
    // The draws serve as percentages: comparing one with 40 is true in about 40 of 100 cases.
    std::uniform_int_distribution<int> pick (0, 99);

    for (auto& t : tracks)
    {
        std::set<int> open;
        std::map<int, std::uint32_t> struckAt;
        std::uint32_t now = 0;

        for (int i = 0; i < eventsPerTrack; ++i)
        {
            // About four events in ten share the tick of the one before them, which exercises the
            // ordering of equal times. The others wait up to 99 x 7 = 693 ticks.
            auto delta = (std::uint32_t) (pick (rng) < 40 ? 0 : pick (rng) * 7);
            const auto channel = pick (rng) % 3;
            // Six notes on three channels make 18 keys, few enough for strikes and note-offs to
            // meet often.
            const auto note = 58 + pick (rng) % 6;
            // Roughly 45 in 100 are strikes, 40 note-offs, 7 sustain pedal changes, 4 tempo
            // changes between 40 and 238 bpm and 4 pitch bends.
            const auto kind = pick (rng);
            const auto key = channel * 128 + note;

            // The reader puts a note-off before a note-on at the same tick; keep notes a tick
            // long so that ending one never reads as ending it before it starts.
            if (restrikes == Restrikes::endedFirst && delta == 0 && struckAt.count (key) != 0 && struckAt[key] == now)
                delta = 1;

            // Added after the correction above, so that now is the tick the event really gets.
            now += delta;

            // In this mode a strike drawn for a sounding key is written as its note-off instead.
            if (kind < 45 && restrikes == Restrikes::endedFirst && open.count (key) != 0)
            {
                t.off (delta, channel, note);
                open.erase (key);
            }
            else if (kind < 45)
            {
                // The velocity is 1 to 100. It must not be 0, as a note-on with velocity 0 means a
                // note-off.
                t.on (delta, channel, note, 1 + pick (rng));
                open.insert (key);
                struckAt[key] = now;
            }
            else if (kind < 85)
            {
                // Written even when the key is not sounding, so the files also hold note-offs with
                // nothing to end.
                t.off (delta, channel, note);
                open.erase (key);
            }
            else if (kind < 92)
                t.cc (delta, channel, 64, pick (rng) < 50 ? 0 : 127);
            else if (kind < 96)
                t.tempo (delta, 40 + pick (rng) * 2);
            else
                t.raw (delta, { (std::uint8_t) (0xe0 | channel), 0, (std::uint8_t) pick (rng) });
        }
        t.end();
    }

    return Smf::file (1, kReaderTpq, tracks);
}
} // namespace

TEST (MidiFileReader, CheckpointsHoldTheNotesSoundingBeforeThem)
{
    std::mt19937 rng (7);

    for (int round = 0; round < 3; ++round)
    {
        const auto r = readBytes (randomFile (rng, 3, 3000));
        // This is a copy, and the capacity of a copied vector says nothing about how the reader
        // allocated it. The check at the end of the loop looks at r.schedule for that reason.
        const auto s = scheduleOf (r);
        EXPECT_EQ (s.checkpointInterval, 2048);
        // The division rounds up: 4096 events need two checkpoints, 4097 need three.
        EXPECT_EQ (s.checkpoints.size(), (s.events.size() + 2047) / 2048);
        expectCheckpointsMatchReplay (s);

        // Sized once, from the notes open at each checkpoint: a list grown as it fills copies
        // itself into fresh memory.
        EXPECT_EQ (r.schedule->chaseNotes.capacity(), r.schedule->chaseNotes.size());
    }
}

TEST (MidiFileReader, CheckpointsKeepNeighbouringNotesStackedAcrossTracksApart)
{
    // A track never stacks a note on itself (a strike ends it first), so only tracks sharing a
    // channel stack one: here twenty stack three neighbouring notes at random, over several
    // checkpoints.
    std::mt19937 rng (11);
    std::vector<Smf::Track> tracks (20);
    for (auto& track : tracks)
    {
        for (int k = 0; k < 150; ++k)
        {
            const auto note = 60 + (int) (rng() % 3);
            // A note lasts at least one tick, so its note-off is not moved ahead of its own
            // strike. Each note ends before the track strikes again, so the reader has none to
            // add.
            track.on (rng() % 8, 0, note, 100).off (1 + rng() % 40, 0, note);
        }
        track.end();
    }

    const auto s = scheduleOf (readBytes (Smf::file (1, kReaderTpq, tracks)));
    // 20 tracks with 150 pairs give 6000 events, and every 2048th has a checkpoint: 0, 2048 and
    // 4096.
    ASSERT_EQ (s.checkpoints.size(), 3u) << "three checkpoints, two of them past the start";
    expectCheckpointsMatchReplay (s);
}

TEST (MidiFileReader, LogsOneLineOnSuccessAndNoneOnFailure)
{
    Smf::Track t;
    // 2000 ticks are 2.08 s, which with the quarter second after the last event is logged as 2.3s.
    // A 4/4 bar has 1920 ticks, so the note reaches into a second bar.
    t.timeSignature (0, 4, 2).on (0, 0, 60, 100).off (2000, 0, 60).end();
    const auto bytes = Smf::file (1, kReaderTpq, { t, playable().end() });

    CapturedLog log;
    ASSERT_TRUE (MidiFileReader::read (Smf::save (bytes, "tune.mid")).schedule != nullptr);
    ASSERT_TRUE (MidiFileReader::read (Smf::save (juce::MemoryBlock ("nope", 4), "bad.mid")).schedule == nullptr);

    // Two reads and one line: the refused file has added nothing.
    ASSERT_EQ (log.lines.size(), 1);
    // Drops what the log puts in front of the message, up to and including the first bar and
    // space.
    const auto line = log.lines[0].fromFirstOccurrenceOf ("| ", false, false);
    // The escaped bytes are a dash in UTF-8, so the text has to be built as UTF-8. The parse time
    // differs from run to run, which is why only the start and the end of the line are compared.
    const juce::String expectedStart (juce::CharPointer_UTF8 (
        "MidiFilePlayer: loaded tune.mid \xe2\x80\x94 2 tracks, 4 events, 2.3s, 2 bars, 1 tempo/meter segs, "
        "1 chase points/0 open, type 1, timeFormat 480, parsed in "));
    EXPECT_TRUE (line.startsWith (expectedStart)) << line;
    EXPECT_TRUE (line.endsWith (" ms")) << line;
}

TEST (MidiFileReader, EventCountGuardAgreesWithJuceOnMutatedBytes)
{
    // The guard must accept exactly what JUCE's reader accepts and count what it builds, or a
    // hostile file could slip past it.
    std::mt19937 rng (11);
    const auto seed = randomFile (rng, 2, 200);

    for (int round = 0; round < 400; ++round)
    {
        auto bytes = seed;
        const auto flips = 1 + (int) (rng() % 8);
        // A drawn byte may equal the old one or fall into harmless data, so some files stay
        // readable and both outcomes get compared.
        for (int i = 0; i < flips; ++i)
            bytes[(int) (rng() % bytes.getSize())] = (char) rng();
        // Every third round also cuts the file, to anything from nothing up to one byte less than
        // its length.
        if (round % 3 == 0)
            bytes.setSize (rng() % bytes.getSize());

        juce::MidiFile midi;
        juce::MemoryInputStream in (bytes, false);
        // With false JUCE adds no note-offs of its own, so its tracks hold just the events that
        // the bytes describe.
        const auto accepted = midi.readFrom (in, false);
        const auto counted = MidiFileReader::countEvents (bytes.getData(), bytes.getSize());

        // An optional without a value is the guard's refusal; it has to coincide with JUCE's.
        ASSERT_EQ (counted.has_value(), accepted) << "round " << round;
        if (accepted)
        {
            juce::int64 total = 0;
            for (int t = 0; t < midi.getNumTracks(); ++t)
                total += midi.getTrack (t)->getNumEvents();
            // The count covers every event JUCE builds, meta events such as end of track included,
            // not just the playable ones.
            EXPECT_EQ (*counted, total) << "round " << round;
        }
    }
}

namespace
{
struct PlainEvent
{
    double seconds;
    int track;
    std::vector<int> bytes;

    // Orders by time, then track, then bytes, so that the sorted list does not depend on the order
    // of the rows.
    bool operator<(const PlainEvent& o) const { return std::tie (seconds, track, bytes) < std::tie (o.seconds, o.track, o.bytes); }
};

/** The channel messages of a file as Debian's midicsv reads them, timed by a tempo map built
    here from its rows. Empty when midicsv is not installed. */
std::optional<std::vector<PlainEvent>> eventsByMidicsv (const juce::File& file)
{
    const juce::File tool ("/usr/bin/midicsv");
    if (! tool.existsAsFile())
        return {};

    juce::ChildProcess process;
    if (! process.start (juce::StringArray { tool.getFullPathName(), file.getFullPathName() }))
        return {};

    const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
    int division = 0;
    std::vector<std::pair<double, double>> tempi; // tick, seconds per tick (per quarter until division is known)
    struct Row
    {
        int track;
        double tick;
        std::vector<int> bytes;
    };
    // Three bytes are kept per row to match the schedule's events: a program change gets a 0 as
    // its third. A pitch bend is split into two 7-bit halves, low one first, so 8192 becomes 0 and
    // 64.
    std::vector<Row> rows;

    for (const auto& line : lines)
    {
        // Commas inside quotation marks do not split a field, so a track name that contains one
        // cannot shift the columns.
        auto f = juce::StringArray::fromTokens (line, ",", "\"");
        f.trim();
        if (f.size() < 3)
            continue;

        // midicsv numbers tracks from 1 and the schedule from 0.
        const auto track = f[0].getIntValue() - 1;
        const auto tick = f[1].getDoubleValue();
        const auto& type = f[2];
        const auto v = [&] (int i)
        { return f[i].getIntValue(); };

        if (type == "Header")
            division = v (5);
        else if (type == "Tempo")
            tempi.push_back ({ tick, v (3) / 1000000.0 });
        else if (type == "Note_on_c")
            rows.push_back ({ track, tick, { 0x90 | v (3), v (4), v (5) } });
        else if (type == "Note_off_c")
            rows.push_back ({ track, tick, { 0x80 | v (3), v (4), v (5) } });
        else if (type == "Control_c")
            rows.push_back ({ track, tick, { 0xb0 | v (3), v (4), v (5) } });
        else if (type == "Program_c")
            rows.push_back ({ track, tick, { 0xc0 | v (3), v (4), 0 } });
        else if (type == "Pitch_bend_c")
            rows.push_back ({ track, tick, { 0xe0 | v (3), v (4) & 0x7f, v (4) >> 7 } });
    }

    // The rows come track by track and have to be in time order for secondsAt. A stable sort keeps
    // events of one tick in file order, so the last of them takes effect.
    std::stable_sort (tempi.begin(), tempi.end(), [] (auto& a, auto& b)
                      { return a.first < b.first; });

    // Walks the tempo changes before the tick and adds up the stretches between them. With 480
    // ticks per quarter and a change to 1 s per quarter at tick 1920, tick 3840 gives 1920 x 0.5 /
    // 480 + 1920 x 1 / 480 = 6 s.
    const auto secondsAt = [&] (double tick)
    {
        double seconds = 0.0, from = 0.0, perQuarter = 0.5;
        for (const auto& [at, spq] : tempi)
        {
            // A change at the tick itself cannot alter its time, as the stretch after it has no
            // length yet.
            if (at >= tick)
                break;
            seconds += (at - from) * perQuarter / division;
            from = at;
            perQuarter = spq;
        }
        return seconds + (tick - from) * perQuarter / division;
    };

    std::vector<PlainEvent> events;
    // Track numbers are limited to 31 like those in the schedule.
    for (const auto& r : rows)
        events.push_back ({ secondsAt (r.tick), juce::jmin (r.track, 31), r.bytes });
    std::sort (events.begin(), events.end());
    return events;
}
} // namespace

TEST (MidiFileReader, ReadsWhatMidicsvReads)
{
    std::mt19937 rng (5);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        // One to four tracks, without strikes of sounding notes: the reader would add note-offs
        // that midicsv does not list.
        const auto f = Smf::save (randomFile (rng, 1 + round, 400, Restrikes::endedFirst), "random.mid");
        const auto expected = eventsByMidicsv (f);

        if (! expected.has_value())
            GTEST_SKIP() << "midicsv is not installed";

        const auto r = MidiFileReader::read (f);
        const auto s = scheduleOf (r);

        std::vector<PlainEvent> got;
        for (const auto& e : s.events)
            got.push_back ({ (double) e.seconds, e.track, { e.data[0], e.data[1], e.data[2] } });
        // Time comes last in this order, and in the one for want. The two sides round times
        // differently, so sorting by time first could swap events that lie close together and pair
        // the wrong ones.
        std::sort (got.begin(), got.end(), [] (const PlainEvent& a, const PlainEvent& b)
                   { return std::tie (a.track, a.bytes, a.seconds) < std::tie (b.track, b.bytes, b.seconds); });
        auto want = *expected;
        std::sort (want.begin(), want.end(), [] (const PlainEvent& a, const PlainEvent& b)
                   { return std::tie (a.track, a.bytes, a.seconds) < std::tie (b.track, b.bytes, b.seconds); });

        ASSERT_EQ (got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (got[i].track, want[i].track) << i;
            EXPECT_EQ (got[i].bytes, want[i].bytes) << i;
            // The schedule stores floats, whose rounding error grows with the time, so a millionth
            // of the time is allowed on top of a tenth of a millisecond.
            EXPECT_NEAR (got[i].seconds, want[i].seconds, 1e-4 + want[i].seconds * 1e-6) << i;
        }
    }
}

namespace
{
// The texts a file read from memory may be refused with. A mutated file that yields any other
// text, or the wrong name in it, fails the test.
bool isKnownFailure (const juce::String& error, const juce::String& name)
{
    return error == name + " is not a MIDI file" || error == name + " has no tracks"
           || error == name + " contains no playable MIDI events"
           || (error.startsWith (name + " is too large (") && error.endsWith (" events)"));
}

// Checks what must hold for any schedule, whatever bytes it came from. A failed ASSERT leaves just
// this function; the calling test carries on.
void expectSound (const MidiFileSchedule& s)
{
    ASSERT_FALSE (s.events.empty());
    ASSERT_TRUE (std::isfinite (s.lengthSeconds));
    float previous = 0.0f;
    for (const auto& e : s.events)
    {
        // Starting from 0 this refuses negative times as well as falling ones, and a NaN too,
        // since it compares false.
        ASSERT_TRUE (e.seconds >= previous);
        ASSERT_TRUE (e.size >= 1 && e.size <= 3);
        // Only channel messages belong in the list; statuses from 0xf0 up are system messages.
        ASSERT_TRUE (e.data[0] >= 0x80 && e.data[0] < 0xf0);
        ASSERT_LE (e.track, 31);
        previous = e.seconds;
    }
    for (const auto& cp : s.checkpoints)
    {
        // The range has to be checked first, because the loop below indexes chaseNotes with it.
        ASSERT_LE ((size_t) cp.first + (size_t) cp.count, s.chaseNotes.size());
        for (int i = 0; i < cp.count; ++i)
            ASSERT_TRUE (s.events[(size_t) s.chaseNotes[(size_t) (cp.first + i)]].startsNote());
    }
    for (const auto& span : s.noteSpans)
        ASSERT_LE (span.start, span.end);
    ASSERT_LE (s.barTimes.size(), (size_t) MidiFileSchedule::kMaxBarLines);
    ASSERT_LE (s.meterSegs.size(), (size_t) MidiFileSchedule::kMaxMeterSegs);
}
} // namespace

TEST (MidiFileReader, MutatedAndTruncatedFilesGiveAScheduleOrAKnownError)
{
    std::mt19937 rng (1234);
    Smf::Track meters;
    // The 9 asks for 512nds. In the seed below, with 96 ticks per quarter, a 512th is 0.75 ticks,
    // so bar lines need not fall on whole ticks.
    meters.tempo (0, 100).timeSignature (0, 7, 3).timeSignature (960, 5, 9).tempo (480, 7).on (0, 9, 36, 90).end (20);
    // Four kinds of input: plain, RIFF-wrapped, SMPTE-timed and one with unusual meters. 0xe250
    // stands for 30 frames of 80 ticks, or 2400 ticks per second.
    const juce::MemoryBlock seeds[] {
        randomFile (rng, 3, 150),
        Smf::riff (randomFile (rng, 1, 300)),
        Smf::file (0, 0xe250, { playable().end() }),
        Smf::file (1, 96, { meters, playable().end() }),
    };

    // The test stops after three seconds even if rounds are left, so how many run depends on the
    // machine.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    int schedules = 0, failures = 0;

    for (int round = 0; round < 20000 && juce::Time::getMillisecondCounterHiRes() < deadline; ++round)
    {
        auto bytes = seeds[(size_t) round % std::size (seeds)];
        // Taken before the mutation: the positions below are drawn from the original length.
        const auto size = (int) bytes.getSize();

        switch (rng() % 5)
        {
            case 0:
                bytes.setSize (rng() % (size_t) size);
                break;
            case 1:
                for (int i = 0, n = 1 + (int) (rng() % 6); i < n; ++i)
                    bytes[(int) (rng() % (size_t) size)] = (char) rng();
                break;
            case 2:
            {
                // 0xff is the status of a meta event, so the inserted bytes may be read as one
                // with a random type.
                const char junk[] { (char) rng(), (char) rng(), (char) 0xff, (char) rng() };
                bytes.insert (junk, sizeof (junk), rng() % (size_t) size);
                break;
            }
            case 3:
                bytes[(int) (14 + rng() % 8)] = (char) rng();
                break; // the first track's chunk header
            default:
            {
                const auto at = (int) (rng() % (size_t) size);
                // Removes up to 11 bytes, limited to what is left after the position.
                bytes.removeSection ((size_t) at, juce::jmin<size_t> (rng() % 12, (size_t) (size - at)));
                break;
            }
        }

        const auto r = readBytes (bytes, "fuzz.mid");
        // The two conditions must differ: a result has either a schedule or an error text, never
        // both and never neither.
        ASSERT_NE (r.schedule != nullptr, r.error.isNotEmpty()) << "round " << round;

        if (r.schedule != nullptr)
        {
            ++schedules;
            expectSound (*r.schedule);
        }
        else
        {
            ++failures;
            ASSERT_TRUE (isKnownFailure (r.error, "fuzz.mid")) << r.error;
        }
    }

    // Both outcomes must have come up, or one branch of the loop has checked nothing.
    EXPECT_GT (schedules, 0);
    EXPECT_GT (failures, 0);
}

TEST (MidiFileReader, HostileFilesStayLinear)
{
    // Each of these takes hours along JUCE's quadratic paths (sorted merging of tempo events
    // across tracks, note-off matching, per-event tempo lookups); the test only has to finish.
    Smf::Track tempoA, tempoB, strikes;
    // Track A has its tempo events at ticks 2, 4, 6 and so on, track B at 1, 3, 5, so merging them
    // alternates between the tracks at every step.
    for (int i = 0; i < 100000; ++i)
    {
        tempoA.tempoMicros (2, 400000 + (std::uint32_t) i);
        tempoB.tempoMicros (i == 0 ? 1 : 2, 500000 + (std::uint32_t) i);
    }
    // The strikes go round all 16 x 128 = 2048 keys, and there are no note-offs. From the 2049th
    // on, each hits a note that is still sounding.
    for (int i = 0; i < 200000; ++i)
        strikes.on (1, i % 16, (i / 16) % 128, 100);

    const auto r = readBytes (Smf::file (1, kReaderTpq, { tempoA.end(), tempoB.end(), strikes.end() }));
    const auto s = scheduleOf (r);
    EXPECT_EQ (s.noteSpans.size(), 200000u);
    // Far more tempo changes come in than segments may be kept, so the list stops at its limit.
    EXPECT_EQ (s.meterSegs.size(), (size_t) MidiFileSchedule::kMaxMeterSegs);
    expectSound (s);
}

TEST (MidiFileReader, TheEventListIsSizedOnceThoughNotesAreStruckAgain)
{
    // Every strike of a sounding note gets a note-off that the file does not hold; a list grown
    // for them mid-read would copy itself into fresh memory, the costliest part of a cold read.
    Smf::Track strikes;
    for (int i = 0; i < 50000; ++i)
        strikes.on (1, 0, 60 + i % 4, 100);

    const auto r = readBytes (Smf::file (0, kReaderTpq, { strikes.end() }));
    ASSERT_NE (r.schedule, nullptr);
    const auto& events = r.schedule->events;
    // The first strike of each of the four notes has nothing to end; the other 49,996 each bring a
    // note-off, which makes 99,996 events.
    EXPECT_EQ (events.size(), 2u * 50000 - 4);
    EXPECT_LE (events.capacity(), events.size() + 1) << "room for the end-of-track event only";
}

TEST (MidiFileReader, HeldNotesAreLimitedToWhatASeekCanWalk)
{
    // 16 tracks each holding all 2048 notes: exactly the most that may sound at once.
    std::vector<Smf::Track> tracks (16);
    for (auto& t : tracks)
    {
        // The pair number splits into channel and note: 130 is channel 1, note 2. 2048 pairs cover
        // each combination once, so no strike ends another in its track.
        for (int pair = 0; pair < 2048; ++pair)
            t.on (0, pair / 128, pair % 128, 100);
        t.end();
    }

    const auto s = scheduleOf (readBytes (Smf::file (1, kReaderTpq, tracks)));
    // 16 x 2048 = 32,768 notes are still accepted.
    EXPECT_EQ (s.noteSpans.size(), MidiFileReader::kMaxSoundingNotes);

    tracks.push_back (playable().end());
    // The number in the text counts the file's events, not the sounding notes: 32,768 strikes, 16
    // ends of track, and the two note events and end of the added track make 32,787.
    EXPECT_EQ (readBytes (Smf::file (1, kReaderTpq, tracks), "one more.mid").error, "one more.mid is too large (32787 events)");
}

namespace
{
/** The schedule's event list as JUCE's MidiFile reader and a direct tempo map give it: the
    reference the one-pass reader must equal event for event. Also the changes the grid uses. */
struct JuceReading
{
    std::vector<MidiFileSchedule::Event> events;
    std::vector<MidiFileReader::TempoChange> tempi;
    std::vector<MidiFileReader::MeterChange> meters;
    double lastTick = 0.0;
    int numTracks = 0;
    // Positive for ticks per quarter, negative for SMPTE timing, just as the file header stores
    // it.
    short division = 0;
};

// Takes the events from JUCE and works out tempo, times and added note-offs with plain loops, so a
// mistake in the reader's single pass is unlikely to be repeated here. Returns no value when JUCE
// refuses the bytes.
std::optional<JuceReading> readWithJuce (const juce::MemoryBlock& bytes)
{
    juce::MidiFile midi;
    juce::MemoryInputStream in (bytes, false);
    if (! midi.readFrom (in, false))
        return {};

    JuceReading r;
    r.numTracks = midi.getNumTracks();
    r.division = midi.getTimeFormat();
    r.lastTick = midi.getLastTimestamp();

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            const auto* raw = m.getRawData();
            const auto size = m.getRawDataSize();
            if (size < 2 || raw[0] != 0xff)
                continue;
            // A meta event is 0xff, a type, a length of variable size and then the data, so the
            // data starts after as many bytes as the length took up.
            const auto length = juce::MidiMessage::readVariableLengthValue (raw + 2, size - 2);
            if (! length.isValid())
                continue;
            const auto* payload = raw + 2 + length.bytesUsed;
            // The stated length may exceed the bytes present in a damaged file; the smaller one
            // counts, and the size checks below then guard the reads.
            const auto payloadSize = juce::jmin (length.value, size - 2 - length.bytesUsed);
            // The tempo is three bytes, high one first, in microseconds per quarter: 07 a1 20 is
            // 500,000, or 0.5 s.
            if (raw[1] == 0x51 && payloadSize >= 3)
                r.tempi.push_back ({ m.getTimeStamp(), ((payload[0] << 16) | (payload[1] << 8) | payload[2]) / 1000000.0 });
            else if (raw[1] == 0x58 && payloadSize >= 2)
                r.meters.push_back ({ m.getTimeStamp(), payload[0], payload[1] });
        }
    }

    const auto byTick = [] (const auto& a, const auto& b)
    { return a.tick < b.tick; };
    // The changes were gathered track by track. Keeping that order within a tick lets the last one
    // win, as secondsAt expects.
    std::stable_sort (r.tempi.begin(), r.tempi.end(), byTick);
    std::stable_sort (r.meters.begin(), r.meters.end(), byTick);

    // Seconds at a tick: the last usable tempo at or before it, segment by segment.
    const auto tpq = (int) r.division;
    const auto secondsAt = [&] (double tick)
    {
        // For 0xe250 the high byte is -30 and the low byte 80, so a tick lasts 1/2400 s and no
        // tempo plays a part.
        if (tpq <= 0)
            return tick / ((-(r.division >> 8)) * (r.division & 0xff));
        double segTick = 0.0, segSeconds = 0.0, perTick = 0.5 / tpq;
        for (const auto& c : r.tempi)
        {
            const auto spt = c.secondsPerQuarter / tpq;
            // A tempo of 0 microseconds would stop the clock, so it is passed over and the
            // previous one stays in force.
            if (! (spt > 0.0))
                continue;
            if (c.tick > tick)
                break;
            // Changes at one tick add no time; each just replaces perTick below, which leaves the
            // last in force.
            if (c.tick > segTick)
            {
                segSeconds += (c.tick - segTick) * perTick;
                segTick = c.tick;
            }
            perTick = spt;
        }
        return segSeconds + (tick - segTick) * perTick;
    };

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        // Started afresh for each track: a strike ends a sounding note of its own track, while the
        // same note in another track keeps sounding.
        std::set<int> open;
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            const auto* raw = m.getRawData();
            const auto size = m.getRawDataSize();
            // Keeps channel messages and leaves out meta and system exclusive events.
            if (size < 1 || size > 3 || raw[0] < 0x80 || raw[0] >= 0xf0)
                continue;

            MidiFileSchedule::Event e;
            e.seconds = (float) juce::jmax (0.0, secondsAt (m.getTimeStamp()));
            e.size = (std::uint8_t) size;
            e.track = (std::uint8_t) juce::jmin (t, 31);
            e.data[0] = raw[0];
            for (int i = 1; i < size; ++i)
                e.data[i] = raw[i] & 0x7f;

            const auto key = e.channel() * 128 + e.note();
            if (e.startsNote())
            {
                // Inserting fails when the note is already open. The note-off is then added just
                // before the strike at the same time, and the key stays open for the new one.
                if (! open.insert (key).second)
                {
                    auto off = e;
                    off.data[0] = (std::uint8_t) (0x80 | e.channel());
                    off.data[2] = 0;
                    r.events.push_back (off);
                }
            }
            else if (e.endsNote())
                open.erase (key);

            r.events.push_back (e);
        }
    }

    // The events stand track by track, so a stable sort leaves equal times in track order and,
    // within a track, in file order. It compares the rounded float times, so different ticks that
    // round to one float count as equal.
    std::stable_sort (r.events.begin(), r.events.end(), [] (const auto& a, const auto& b)
                      { return a.seconds < b.seconds; });
    return r;
}

// Times are compared exactly: both sides must arrive at the same float, not merely a close one.
bool sameEvent (const MidiFileSchedule::Event& a, const MidiFileSchedule::Event& b)
{
    return a.seconds == b.seconds && a.size == b.size && a.track == b.track && a.data[0] == b.data[0]
           && a.data[1] == b.data[1] && a.data[2] == b.data[2];
}
} // namespace

TEST (MidiFileReader, ReadsWhatJucesMidiFileReaderBuilds)
{
    // Note-ons before note-offs at one tick, among controllers and tempo changes, make JUCE's
    // reader reorder a track; mutations add running status, sysex and truncation. Thirty-seven
    // tracks merge more runs than a power of two holds, past the last track number.
    std::mt19937 rng (2024);
    Smf::Track chord;
    // Every ninth step waits 240 ticks and the others none, so many strikes, controllers and
    // note-offs pile up on one tick. The note-off is for a different note than the strike beside
    // it.
    for (int i = 0; i < 40; ++i)
        chord.on (i % 9 == 0 ? 240 : 0, i % 2, 60 + i % 5, 90).cc (0, 0, 1, i).off (0, i % 2, 60 + (i + 2) % 5);
    const juce::MemoryBlock seeds[] {
        randomFile (rng, 3, 400),
        randomFile (rng, 1, 900),
        randomFile (rng, 37, 40),
        Smf::file (1, kReaderTpq, { chord.end(), playable().end() }),
        Smf::file (0, 0xe250, { playable().end() }),
    };

    int compared = 0;
    for (int round = 0; round < 600; ++round)
    {
        auto bytes = seeds[(size_t) round % std::size (seeds)];
        // The first round with each seed uses it unchanged.
        if (round >= (int) std::size (seeds))
        {
            // Changes start at byte 22, after the 14-byte file header and the first track's 8-byte
            // chunk header, so most of the damage lands in the events.
            for (int i = 0, n = 1 + (int) (rng() % 4); i < n; ++i)
                bytes[(int) (22 + rng() % (bytes.getSize() - 22))] = (char) rng();
            if (round % 4 == 0)
                bytes.setSize (22 + rng() % (bytes.getSize() - 22));
        }

        const auto r = readBytes (bytes, "oracle.mid");
        const auto reference = readWithJuce (bytes);

        if (r.schedule == nullptr)
        {
            // Every refusal of a file JUCE reads must be one of the reader's own limits.
            EXPECT_TRUE (! reference.has_value() || reference->events.empty() || reference->numTracks == 0
                         || r.error.startsWith ("oracle.mid is too large") || r.error == "oracle.mid is not a MIDI file")
                << r.error << " round " << round;
            continue;
        }

        ASSERT_TRUE (reference.has_value()) << "round " << round;
        const auto& s = *r.schedule;
        ASSERT_EQ (s.events.size(), reference->events.size()) << "round " << round;
        for (size_t i = 0; i < s.events.size(); ++i)
            ASSERT_TRUE (sameEvent (s.events[i], reference->events[i])) << "round " << round << " event " << i;
        EXPECT_EQ (s.trackCount, (std::uint32_t) reference->numTracks);

        if (reference->division > 0)
        {
            std::vector<MidiFileSchedule::MeterSeg> segments;
            // The grid comes from the reader's own computeGrid, fed with the changes JUCE found.
            // This checks that the reader collects the same changes and last tick; the tests with
            // hand-computed bar lines cover the arithmetic.
            EXPECT_EQ (s.barTimes, MidiFileReader::computeGrid (reference->tempi, reference->meters, reference->division, reference->lastTick, segments));
            EXPECT_EQ (s.meterSegs.size(), segments.size());
        }
        ++compared;
    }

    // Refused files skip the comparison, so enough must have got through for the test to mean
    // anything.
    EXPECT_GT (compared, 200);
}

TEST (MidiFileReader, MergesAnyNumberOfTracksAsJucesReaderDoes)
{
    // The merge walks a tree of the tracks' heads, laid out by how many tracks there are: every
    // count from one to past sixteen, with many equal times (a delay of 0 in four events of ten)
    // whose order the track numbers decide.
    std::mt19937 rng (88);

    for (int numTracks = 1; numTracks <= 20; ++numTracks)
    {
        SCOPED_TRACE (numTracks);
        // Strikes of sounding notes are allowed here, so the note-offs the reader adds are merged
        // and compared too.
        const auto bytes = randomFile (rng, numTracks, 60);
        const auto r = readBytes (bytes);
        const auto reference = readWithJuce (bytes);
        ASSERT_NE (r.schedule, nullptr) << r.error;
        ASSERT_TRUE (reference.has_value());

        const auto& events = r.schedule->events;
        ASSERT_EQ (events.size(), reference->events.size());
        for (size_t i = 0; i < events.size(); ++i)
            ASSERT_TRUE (sameEvent (events[i], reference->events[i])) << "event " << i;
    }
}
