/*
 * Checks how timed MIDI messages become a Standard MIDI File. A test starts a take, pushes
 * messages stamped with sample positions and calls finishTake, whose result tells whether a file
 * was written, there was nothing to write, or writing failed. Where the content matters the file
 * is read back with JUCE's reader, and in the first test also byte by byte and with midicsv.
 * Sample positions turn into ticks as samples divided by samples per beat, times 480. The tests
 * share a fixture that fixes the recorder's clock, which makes the file names predictable.
 */
#include "engine/recording/MidiPerformanceRecorder.h"
#include "support/AllocationCounter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
// JUCE counts months from zero, so the 4 is May and the expected names say 2024-05-01. The last
// argument makes it local time, so the hour in the names does not depend on the machine's time
// zone.
const juce::Time kTakeTime (2024, 4, 1, 18, 30, 5, 0, true);

struct Take
{
    MidiPerformanceRecorder recorder;
    juce::File folder = TestPaths::freshFolder ("midi");

    Take()
    {
        recorder.now = []
        { return kTakeTime; };
    }

    void start (double bpm, int num, int den, double rate = 48000)
    {
        recorder.startTake ({ bpm, num, den, rate, folder });
    }

    // Takes at most three bytes, the size of data. An empty list reaches the recorder with a
    // length of 0. Returns whether the recorder accepted the message.
    bool push (juce::int64 sampleTime, std::initializer_list<int> bytes)
    {
        juce::uint8 data[3] {};
        int n = 0;
        for (auto b : bytes)
            data[n++] = (juce::uint8) b;
        return recorder.push (sampleTime, data, n);
    }
};

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST (MidiPerformanceRecorder, WritesFormatOneAt480TicksWithTempoAndMeter)
{
    Take take;
    take.start (90, 6, 8); // 32000 samples per beat at 48 kHz
    EXPECT_TRUE (take.recorder.isRecording());

    // The positions 0, 16000, 32000 and 64000 must come out as ticks 0, 240, 480 and 960; for
    // example 16000 / 32000 * 480 = 240. The beat is a quarter note even though the meter is 6/8.
    EXPECT_TRUE (take.push (0, { 0x90, 60, 100 }));
    EXPECT_TRUE (take.push (16000, { 0xB0, 64, 127 }));
    EXPECT_TRUE (take.push (32000, { 0x80, 60, 0 }));
    EXPECT_TRUE (take.push (64000, { 0x91, 67, 90 })); // held when the take stops

    const auto file = take.recorder.finishTake().file;
    EXPECT_FALSE (take.recorder.isRecording());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), juce::String ("Tonarium Performance 2024-05-01 18.30.05.mid"));

    const auto bytes = fileBytes (file);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 22u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), juce::String ("MThd"));
    // Numbers in a MIDI file are stored high byte first.
    EXPECT_EQ (b[8] * 256 + b[9], 1);     // format 1
    EXPECT_EQ (b[10] * 256 + b[11], 1);   // one track
    EXPECT_EQ (b[12] * 256 + b[13], 480); // ticks per quarter note
    // The note-on already at tick 0 stays before the two meta events.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b + 14, 4), juce::String ("MTrk"));
    // The file header takes 14 bytes and the track's tag and length 8 more, so the first event
    // starts at offset 22: a delta time of 0, then the note-on status byte.
    EXPECT_EQ (b[22], 0);
    EXPECT_EQ (b[23], 0x90);

    juce::MidiFile midi;
    juce::FileInputStream in (file);
    int format = -1;
    // The false stops JUCE's reader from inserting note-offs of its own, so the count below
    // reflects what the file holds. Time stamps stay in ticks because nothing converts them to
    // seconds.
    ASSERT_TRUE (midi.readFrom (in, false, &format));
    EXPECT_EQ (format, 1);
    ASSERT_EQ (midi.getNumTracks(), 1);
    const auto& track = *midi.getTrack (0);

    int tempos = 0, meters = 0, noteOffs = 0;
    for (const auto* e : track)
    {
        const auto& m = e->message;
        if (m.isTempoMetaEvent())
        {
            ++tempos;
            EXPECT_EQ (m.getTimeStamp(), 0.0);
            // 60 / 90 of a second is 666666.67 microseconds per quarter note, which the file holds
            // as a whole number.
            EXPECT_EQ (juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6), 666667);
        }
        else if (m.isTimeSignatureMetaEvent())
        {
            ++meters;
            const auto* raw = m.getRawData();
            ASSERT_EQ (m.getRawDataSize(), 7);
            // The data follows the three bytes FF 58 04. The denominator is stored as a power of
            // two, so the 3 in the next byte stands for 2^3 = 8.
            EXPECT_EQ (raw[3], 6);
            EXPECT_EQ (raw[4], 3);
            EXPECT_EQ (raw[5], 1);
            EXPECT_EQ (raw[6], 96);
        }
        else if (m.isNoteOff())
        {
            ++noteOffs;
            EXPECT_EQ (m.getTimeStamp(), 480.0);
        }
        else if (m.isController())
        {
            EXPECT_EQ (m.getTimeStamp(), 240.0);
        }
        else if (m.isNoteOn() && m.getNoteNumber() == 67)
        {
            EXPECT_EQ (m.getTimeStamp(), 960.0);
        }
    }

    EXPECT_EQ (tempos, 1);
    EXPECT_EQ (meters, 1);
    EXPECT_EQ (noteOffs, 1); // the held note gets none

    // An independent reader agrees (tools/setup.sh installs it).
    juce::ChildProcess midicsv;
    if (midicsv.start (juce::StringArray { "midicsv", file.getFullPathName() }))
    {
        // Reading to the end before waiting keeps midicsv from blocking on a full output pipe.
        const auto csv = midicsv.readAllProcessOutput();
        ASSERT_TRUE (midicsv.waitForProcessToFinish (5000));
        EXPECT_TRUE (csv.contains ("0, 0, Header, 1, 1, 480")) << csv;
        EXPECT_TRUE (csv.contains ("1, 0, Tempo, 666667")) << csv;
        EXPECT_TRUE (csv.contains ("1, 0, Time_signature, 6, 3, 1, 96")) << csv;
        // midicsv numbers channels from 0, so the note sent with status 0x91 appears on channel 1.
        EXPECT_TRUE (csv.contains ("1, 960, Note_on_c, 1, 67, 90")) << csv;
        EXPECT_FALSE (csv.contains ("Note_off_c, 1, 67")) << csv;
    }
}

TEST (MidiPerformanceRecorder, TakesInTheSameSecondKeepEachOthersFiles)
{
    Take take;
    juce::Array<juce::File> files;

    // The clock stands still, so all three takes ask for the same file name and the later ones
    // must get a suffix. Each take has its own note, 60 + i, which shows below that no file was
    // overwritten.
    for (int i = 0; i < 3; ++i)
    {
        take.start (120, 4, 4);
        take.push (0, { 0x90, 60 + i, 100 });
        files.add (take.recorder.finishTake().file);
    }

    EXPECT_EQ (files[0].getFileName(), juce::String ("Tonarium Performance 2024-05-01 18.30.05.mid"));
    EXPECT_EQ (files[1].getFileName(), juce::String ("Tonarium Performance 2024-05-01 18.30.05_2.mid"));
    EXPECT_EQ (files[2].getFileName(), juce::String ("Tonarium Performance 2024-05-01 18.30.05_3.mid"));

    for (int i = 0; i < 3; ++i)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (files[i]);
        ASSERT_TRUE (midi.readFrom (in));
        bool found = false;
        for (const auto* e : *midi.getTrack (0))
            found = found || (e->message.isNoteOn() && e->message.getNoteNumber() == 60 + i);
        EXPECT_TRUE (found) << i;
    }
}

TEST (MidiPerformanceRecorder, EmptyTakesAndWrongMessagesWriteNothing)
{
    Take take;
    EXPECT_FALSE (take.push (0, { 0x90, 60, 100 })); // not recording
    EXPECT_EQ (take.recorder.finishTake().outcome, MidiPerformanceRecorder::TakeResult::Outcome::notRecording);

    take.start (0, 0, 0, 0); // falls back to 120 bpm, 4/4, 48 kHz
    EXPECT_FALSE (take.push (0, {}));
    // Passed to the recorder directly because four bytes do not fit the buffer in Take::push.
    juce::uint8 sysex[4] { 0xF0, 1, 2, 0xF7 };
    EXPECT_FALSE (take.recorder.push (0, sysex, 4));
    const auto empty = take.recorder.finishTake();
    EXPECT_EQ (empty.outcome, MidiPerformanceRecorder::TakeResult::Outcome::empty);
    EXPECT_EQ (empty.file, juce::File());
    EXPECT_EQ (take.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (MidiPerformanceRecorder, AudioThreadPushAllocatesNothingAndLosesNoEventWhileDrained)
{
    Take take;
    take.start (120, 4, 4, 48000); // 24000 samples per beat

    constexpr int kEvents = 6000;
    int accepted = 0;
    {
        // Only the pushes lie between here and the check of the count; starting and finishing the
        // take stay outside it.
        ScopedAllocationCount allocations;
        // The velocity runs from 1 to 127 and is never 0, since JUCE's isNoteOn does not count a
        // note-on with velocity 0.
        for (int i = 0; i < kEvents; ++i)
            accepted += take.push ((juce::int64) i * 24, { 0x90, i % 128, 1 + i % 127 }) ? 1 : 0;
        EXPECT_EQ (allocations.count(), 0u);
    }

    EXPECT_EQ (accepted, kEvents);
    const auto file = take.recorder.finishTake().file;
    juce::MidiFile midi;
    juce::FileInputStream in (file);
    ASSERT_TRUE (midi.readFrom (in));
    int notes = 0;
    double last = -1;
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isNoteOn())
        {
            ++notes;
            // Events 24 samples apart are only 0.48 ticks apart, so neighbours can share a tick
            // and equal stamps must pass.
            EXPECT_GE (e->message.getTimeStamp(), last);
            last = e->message.getTimeStamp();
        }
    EXPECT_EQ (notes, kEvents);
    // The last event is at 5999 * 24 = 143976 samples, or 2879.52 ticks, which rounds to 2880.
    EXPECT_EQ (last, (double) juce::roundToInt ((kEvents - 1) * 24 * 480.0 / 24000.0)); // whole ticks
}

TEST (MidiPerformanceRecorder, AFailedWriteIsToldApartFromAnEmptyTake)
{
    using Outcome = MidiPerformanceRecorder::TakeResult::Outcome;

    // A plain file where the folder should be: the folder cannot be made, as on a full or
    // read-only disk.
    const auto blocker = TestPaths::freshFolder ("midi blocked").getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto unwritable = blocker.getChildFile ("takes");

    struct Case
    {
        const char* name;
        juce::File folder;
        bool withNote;
        Outcome expected;
    };
    // A bad folder matters only once there is something to write: without a note the outcome is
    // empty in either folder.
    const Case cases[] = {
        { "written", TestPaths::freshFolder ("midi ok"), true, Outcome::written },
        { "empty in a good folder", TestPaths::freshFolder ("midi empty"), false, Outcome::empty },
        { "empty in a bad folder", unwritable, false, Outcome::empty },
        { "notes in a bad folder", unwritable, true, Outcome::writeFailed },
    };

    for (const auto& c : cases)
    {
        Take take;
        // Calls the recorder directly because Take::start would use the fixture's own folder
        // instead of the row's.
        take.recorder.startTake ({ 120, 4, 4, 48000, c.folder });
        if (c.withNote)
            take.push (0, { 0x90, 60, 100 });

        const auto result = take.recorder.finishTake();
        EXPECT_EQ (result.outcome, c.expected) << c.name;
        // Holds for every row: a result that was not written must not name an existing file
        // either.
        EXPECT_EQ (result.wasWritten(), result.file.existsAsFile()) << c.name;
        EXPECT_EQ (result.folder, c.folder) << c.name;
    }
}
