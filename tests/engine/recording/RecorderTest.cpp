/*
 * Drives a Recorder through its two outputs and reads the WAV files back to compare them with
 * known ramps. A take goes from startRecording, which opens the files, through writeBlock, which
 * queues blocks for a writer thread, to stopRecording, which writes out what is queued and puts
 * the files in lastFiles. A clip needs no take: it is cut from the newest frames of the shared
 * RecordRing, which must be prepared, filled and written first. The tests also hold the audio side
 * to no allocation and no page fault, using Linux's per-thread usage counters and /proc.
 */
#include "engine/recording/Recorder.h"
#include "support/AllocationCounter.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>

namespace
{
// JUCE counts months from 0, so the 4 is May.
const juce::Time kRecorderTakeTime (2024, 4, 1, 18, 30, 5, 0, true); // 1 May 2024, 18:30:05 local

// A recorder on a ring of its own. The ring is declared first, so it is built before the recorder
// that uses it and destroyed after it.
struct RecorderFixture
{
    RecordRing ring;
    Recorder recorder { ring };

    // Empties the save folder and stops the clock. With time standing still, all takes and clips
    // of a test fall in the same second, so file names are known in advance and a second take must
    // avoid the first one's name.
    explicit RecorderFixture (const juce::String& folder)
    {
        recorder.recSaveDir = TestPaths::freshFolder (folder);
        recorder.now = []
        { return kRecorderTakeTime; };
    }

    /** A clock that moves a second at every look, as slow writes would let it. */
    void clockMovesAtEveryLook()
    {
        // The count sits behind a shared pointer, so copies of the callback go on from one
        // another: the first look gives 18:30:05, the next 18:30:06, whichever copy is asked.
        recorder.now = [seconds = std::make_shared<int> (0)]
        { return kRecorderTakeTime + juce::RelativeTime::seconds ((*seconds)++); };
    }
};

// The reader takes over the released stream; the true has the stream deleted as well if the data
// cannot be opened as WAV, in which case the result is null.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

/** Left channel of track k ramps by k + 1, right channel is its negative, so every sample tells
    which track and frame it came from. */
struct TrackBlock
{
    // The pointers in channels lead into audio's memory, so they are good only as long as this
    // block lives.
    juce::AudioBuffer<float> audio;
    std::vector<const float*> channels;

    TrackBlock (int numTracks, int numFrames, int firstFrame)
        : audio (2 * numTracks, numFrames)
    {
        for (int t = 0; t < numTracks; ++t)
            for (int i = 0; i < numFrames; ++i)
            {
                // The ramp starts again every 1000 frames and is scaled by track: frame 500 gives
                // 0.125 on the first track and 0.25 on the second. With up to four tracks it stays
                // below 1, so the integer formats do not clip it. Passing the next firstFrame
                // carries the ramp on from one block to the next.
                const float v = (float) ((firstFrame + i) % 1000) / 1000.0f * (float) (t + 1) / 4.0f;
                audio.setSample (2 * t, i, v);
                audio.setSample (2 * t + 1, i, -v);
            }

        for (int c = 0; c < audio.getNumChannels(); ++c)
            channels.push_back (audio.getReadPointer (c));
    }
};

std::vector<juce::String> namesOf (const juce::Array<juce::File>& files)
{
    std::vector<juce::String> names;
    for (const auto& f : files)
        names.push_back (f.getFileName());
    return names;
}

// Looks through the process's own threads in /proc. Linux keeps 15 characters of a thread's name,
// so "Tonarium Recorder" has to be sought as "Tonarium Record"; trim drops the line break that
// ends the comm file.
bool threadNamedExists (const juce::String& name)
{
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name.substring (0, 15))
            return true;
    return false;
}

/** A new thread names itself once it runs, and a stopped one is detached, so the system thread
    still unwinds for a moment after stopThread returns: give either a bounded moment. */
bool threadNamedBecomes (const juce::String& name, bool exists)
{
    // Two seconds at most, polled every millisecond; a state that is already right returns at
    // once.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000;
    while (threadNamedExists (name) != exists)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

TEST (Recorder, TakeFilesAreNamedByTimeAndTrack)
{
    struct Case
    {
        int numTracks;
        std::array<int, 4> tracks;
        std::vector<juce::String> expected;
    };
    // A take of one track gets no suffix, whichever track it is. With more, the suffix is the
    // track's index plus 1, so { 0, 2 } gives _T1 and _T3. Only the first numTracks entries count,
    // and a count of 9 is held to the four there are.
    const Case cases[] {
        { 1, { 0, 0, 0, 0 }, { "Tonarium Recording 2024-05-01 18-30-05.wav" } },
        { 1, { 2, 0, 0, 0 }, { "Tonarium Recording 2024-05-01 18-30-05.wav" } },
        { 2, { 0, 2, 0, 0 }, { "Tonarium Recording 2024-05-01 18-30-05_T1.wav", "Tonarium Recording 2024-05-01 18-30-05_T3.wav" } },
        { 9, { 0, 1, 2, 3 }, { "Tonarium Recording 2024-05-01 18-30-05_T1.wav", "Tonarium Recording 2024-05-01 18-30-05_T2.wav", "Tonarium Recording 2024-05-01 18-30-05_T3.wav", "Tonarium Recording 2024-05-01 18-30-05_T4.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numTracks);
        RecorderFixture f ("names");
        f.clockMovesAtEveryLook(); // one moment names all of a take's files
        ASSERT_TRUE (f.recorder.startRecording (48000, c.tracks, c.numTracks));
        EXPECT_TRUE (f.recorder.isRecording());
        f.recorder.stopRecording();
        EXPECT_FALSE (f.recorder.isRecording());
        EXPECT_EQ (namesOf (f.recorder.lastFiles()), c.expected);
    }
}

TEST (Recorder, ANameTakenInTheSameSecondGetsANumber)
{
    RecorderFixture f ("collide");
    const std::array<int, 4> t1 { 0, 0, 0, 0 }, t12 { 0, 1, 0, 0 };

    ASSERT_TRUE (f.recorder.startRecording (44100, t1, 1));
    // Starting over a running take ends that one as stopRecording would, so lastFiles names the
    // first take while the second is already running.
    ASSERT_TRUE (f.recorder.startRecording (44100, t1, 1)); // finishes the first take
    const auto first = f.recorder.lastFiles();
    f.recorder.stopRecording();
    const auto second = f.recorder.lastFiles();
    ASSERT_TRUE (f.recorder.startRecording (44100, t12, 2));
    f.recorder.stopRecording();
    const auto third = f.recorder.lastFiles();

    EXPECT_EQ (namesOf (first), std::vector<juce::String> { "Tonarium Recording 2024-05-01 18-30-05.wav" });
    EXPECT_EQ (namesOf (second), std::vector<juce::String> { "Tonarium Recording 2024-05-01 18-30-05_2.wav" });
    EXPECT_EQ (third.size(), 2);
    // The first file must still be there: a later take in the same second may not replace it.
    for (const auto& file : first)
        EXPECT_TRUE (file.existsAsFile());

    // Clips follow the same rule.
    f.ring.prepare (1000, 1, 2);
    f.ring.waitUntilFilled();
    // Only 100 frames exist, fewer than the second asked for, and no pair is marked as fed; the
    // clip's first track gives a file all the same.
    TrackBlock block (1, 100, 0);
    f.ring.write (block.channels.data(), 2, 100);
    const auto clipA = f.recorder.clip (1, t1, 1);
    const auto clipB = f.recorder.clip (1, t1, 1);
    EXPECT_EQ (namesOf (clipA), std::vector<juce::String> { "Tonarium Clip 2024-05-01 18-30-05.wav" });
    EXPECT_EQ (namesOf (clipB), std::vector<juce::String> { "Tonarium Clip 2024-05-01 18-30-05_2.wav" });
    // A clip replaces what lastFiles holds, just as a finished take does.
    EXPECT_EQ (namesOf (f.recorder.lastFiles()), namesOf (clipB));
}

TEST (Recorder, TakesAreWrittenInTheChosenSampleFormat)
{
    struct Case
    {
        int bits;
        bool floating;
        float tolerance;
    };
    // The tolerances follow the step of each format: 1/16000 is about two steps of 16 bits, 1.0e-6
    // about eight steps of 24 bits, and 32-bit float must come back exactly.
    const Case cases[] { { 16, false, 1.0f / 16000.0f }, { 24, false, 1.0e-6f }, { 32, true, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        RecorderFixture f ("format");
        // Set before the take starts, as startRecording opens the files.
        f.recorder.recBitDepth = c.bits;
        // Blocks carry the take's tracks side by side in the order listed, not by track number:
        // channels 2 and 3 belong to the second entry, T3.
        ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 2, 0, 0 }, 2));

        constexpr int kBlock = 256, kBlocks = 40;
        for (int b = 0; b < kBlocks; ++b)
        {
            // Each block starts where the last one ended, so the 40 blocks together equal the one
            // block of 10240 frames built for the comparison.
            TrackBlock block (2, kBlock, b * kBlock);
            f.recorder.writeBlock (block.channels.data(), 4, kBlock);
        }

        f.recorder.stopRecording();
        const auto files = f.recorder.lastFiles();
        ASSERT_EQ (files.size(), 2);

        for (int t = 0; t < 2; ++t)
        {
            auto reader = openWav (files[t]);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
            EXPECT_EQ (reader->usesFloatingPointData, c.floating);
            EXPECT_EQ ((int) reader->numChannels, 2);
            EXPECT_EQ (reader->sampleRate, 48000.0);
            // The full length right after stopRecording shows that it waits until all queued
            // blocks are in the file.
            ASSERT_EQ (reader->lengthInSamples, kBlock * kBlocks);

            juce::AudioBuffer<float> back (2, kBlock * kBlocks);
            reader->read (&back, 0, kBlock * kBlocks, 0, true, true);
            TrackBlock expected (2, kBlock * kBlocks, 0);
            // Steps of 97 frames fall at changing places in the blocks and the ramp, so a lost or
            // shifted block shows without comparing every sample.
            for (int i = 0; i < kBlock * kBlocks; i += 97)
            {
                EXPECT_NEAR (back.getSample (0, i), expected.audio.getSample (2 * t, i), c.tolerance);
                EXPECT_NEAR (back.getSample (1, i), expected.audio.getSample (2 * t + 1, i), c.tolerance);
            }
        }

        // An independent reader agrees (tools/setup.sh installs it).
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { "sndfile-info", files[0].getFullPathName() }))
        {
            // The output is read to its end before the wait; a child blocked on a full pipe would
            // otherwise never finish.
            const auto text = probe.readAllProcessOutput();
            ASSERT_TRUE (probe.waitForProcessToFinish (5000));
            juce::StringArray lines;
            lines.addLines (text);
            bool widthSeen = false;
            // The whole text after the colon has to equal the width, so a number that merely
            // contains it does not pass.
            for (const auto& line : lines)
                if (line.trim().startsWith ("Bit Width"))
                    widthSeen = line.fromFirstOccurrenceOf (":", false, false).trim() == juce::String (c.bits);
            EXPECT_TRUE (widthSeen) << text;
            EXPECT_EQ (text.contains ("IEEE_FLOAT"), c.floating) << text;
            EXPECT_TRUE (text.contains ("Sample Rate   : 48000")) << text;
        }
    }
}

TEST (Recorder, AudioThreadSideAllocatesNothingAndDropsBlocksThatDoNotFit)
{
    RecorderFixture f ("realtime");
    ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 1, 2, 3 }, 4));

    TrackBlock block (4, 512, 0);
    // Written outside the count, so that anything done only on first use is not held against the
    // blocks that follow.
    f.recorder.writeBlock (block.channels.data(), 8, 512); // warm up

    // Built before counting begins, because its own buffers allocate.
    TrackBlock huge (4, Recorder::kFifoFrames, 0);
    {
        ScopedAllocationCount allocations;
        for (int i = 0; i < 64; ++i)
            f.recorder.writeBlock (block.channels.data(), 8, 512);
        f.recorder.writeBlock (huge.channels.data(), 8, Recorder::kFifoFrames); // never fits: dropped
        // With two channels only the first track's writer gets this block; the other three stay
        // one block shorter.
        f.recorder.writeBlock (block.channels.data(), 2, 512);                  // fewer tracks than writers
        EXPECT_EQ (allocations.count(), 0u);
    }

    f.recorder.stopRecording();
    const auto files = f.recorder.lastFiles();
    ASSERT_EQ (files.size(), 4);
    // The first track has the warm-up, the 64 and the last block, 66 in all; the fourth misses the
    // last one and has 65. Had any part of the huge block been taken, both would be longer.
    EXPECT_EQ (openWav (files[0])->lengthInSamples, 66 * 512);
    EXPECT_EQ (openWav (files[3])->lengthInSamples, 65 * 512);

    // Once stopped, blocks go nowhere.
    f.recorder.writeBlock (block.channels.data(), 8, 512);
    EXPECT_EQ (openWav (files[0])->lengthInSamples, 66 * 512);
}

// A take's first pass over its FIFOs: the audio thread must find every page already written, not
// wait on the kernel (nor on a hypervisor's shadow tables) for each one a block reaches.
TEST (Recorder, AudioThreadTakesNoPageFaultOnATakesFirstPassOverItsFifos)
{
    if constexpr (Instrumented::kSanitized)
        GTEST_SKIP() << "the sanitizers' own pages fault beside the writes";

    RecorderFixture f ("first-pass");
    TrackBlock block (4, 512, 0);
    ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 1, 2, 3 }, 4));

    long faults = -1;
    // A thread of its own keeps the count to writeBlock: the faults of the writer thread and of
    // the test's thread are not in it.
    std::thread audio ([&]
                       {
        rusage before {};
        getrusage (RUSAGE_THREAD, &before);
        // One block short of the FIFO's size, since a load of kFifoFrames does not fit. Even if
        // the writer thread took nothing out meanwhile, no block would be dropped, which the
        // file's length confirms below.
        for (int i = 0; i < Recorder::kFifoFrames / 512 - 1; ++i)
            f.recorder.writeBlock (block.channels.data(), 8, 512);
        rusage after {};
        getrusage (RUSAGE_THREAD, &after);
        faults = (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt); });
    audio.join();
    f.recorder.stopRecording();

    EXPECT_EQ (faults, 0);
    EXPECT_EQ (openWav (f.recorder.lastFiles()[0])->lengthInSamples, (Recorder::kFifoFrames / 512 - 1) * 512);
}

TEST (Recorder, AFolderThatCannotHoldFilesFailsTheTakeAndLeavesNothing)
{
    RecorderFixture f ("blocked");
    // A plain file used as the save folder: no file can be created inside it, whatever rights the
    // test runs with.
    const auto blocker = f.recorder.recSaveDir.getChildFile ("not a folder");
    blocker.replaceWithText ("x");
    f.recorder.recSaveDir = blocker;

    EXPECT_FALSE (f.recorder.startRecording (48000, { 0, 1, 0, 0 }, 2));
    EXPECT_FALSE (f.recorder.isRecording());
    EXPECT_TRUE (f.recorder.lastFiles().isEmpty());

    f.recorder.recSaveDir = TestPaths::freshFolder ("ok");
    // A sample rate of 0 is refused even in a good folder, and before any file is created there.
    EXPECT_FALSE (f.recorder.startRecording (0, { 0, 0, 0, 0 }, 1));
    EXPECT_EQ (f.recorder.recSaveDir.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (Recorder, AFullDiskEndsTheTakeWithTheReasonKeepsWhatWasWrittenAndAnnouncesNothing)
{
    RecorderFixture f ("full disk");
    // Feeds one track with blocks whose ramp starts at frame 0 on each call.
    const auto record = [&f] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            TrackBlock block (1, 512, b * 512);
            f.recorder.writeBlock (block.channels.data(), 2, 512);
        }
    };
    ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 0, 0, 0 }, 1));
    record (4);
    f.recorder.stopRecording();
    // Kept to show later that the failed take leaves the last announced files as they were.
    const auto earlier = f.recorder.lastFiles();
    ASSERT_EQ (earlier.size(), 1);

    // 32-bit stereo: 8 bytes a frame, so 100 blocks of 512 frames need about 400 kB.
    constexpr rlim_t kLimit = 100000;
    ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 0, 0, 0 }, 1));
    // A running take is not in lastFiles yet, so its file is found in the folder as the one WAV
    // that is not the earlier take's.
    juce::File take;
    for (const auto& entry : juce::RangedDirectoryIterator (f.recorder.recSaveDir, false, "*.wav"))
        if (entry.getFile() != earlier[0])
            take = entry.getFile();
    ASSERT_TRUE (take.existsAsFile());
    {
        // A limit on file size plays the full disk. It holds for the whole process, so it must be
        // put back before the next take. Only the soft limit is lowered, which may be raised again
        // without special rights. The checks up to the restoring call are EXPECTs on purpose of
        // order: an ASSERT would leave the function with the limit still set.
        rlimit saved {};
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = kLimit;
        setrlimit (RLIMIT_FSIZE, &limit);
        // At 8 bytes a frame the limit holds just under 12500 frames, so writing breaks off after
        // about 24 of the 100 blocks.
        record (100);
        // The failure arises on the writer thread, some time after writeBlock has returned, so it
        // is waited for, 10 seconds at most.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! f.recorder.takeFailed() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        EXPECT_TRUE (f.recorder.takeFailed());
        EXPECT_TRUE (f.recorder.isRecording()) << "the take ends when its owner stops it";
        f.recorder.stopRecording();
        setrlimit (RLIMIT_FSIZE, &saved);
    }

    const auto failure = f.recorder.takeFailure();
    EXPECT_TRUE (failure.startsWith ("Recording stopped: writing " + take.getFullPathName() + " failed: ")) << failure;
    EXPECT_TRUE (failure.endsWith (". What was recorded up to then is kept.")) << failure;
    EXPECT_EQ (f.recorder.lastFiles(), earlier) << "a take not written whole is never announced";

    // What reached the disk still reads as a WAV file.
    EXPECT_LE (take.getSize(), (juce::int64) kLimit);
    // The header must be usable although the take broke off: the reader has to open the file and
    // find more than one block in it.
    auto reader = openWav (take);
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 512);

    // Once the broken file is gone the next take is written whole.
    ASSERT_TRUE (take.deleteFile());
    ASSERT_TRUE (f.recorder.startRecording (48000, { 0, 0, 0, 0 }, 1));
    record (8);
    f.recorder.stopRecording();
    // Starting a new take clears the reason the last one failed.
    EXPECT_TRUE (f.recorder.takeFailure().isEmpty()) << f.recorder.takeFailure();
    ASSERT_EQ (f.recorder.lastFiles().size(), 1);
    EXPECT_EQ (openWav (f.recorder.lastFiles()[0])->lengthInSamples, 8 * 512);
}

TEST (Recorder, ClipsAreCappedByWhatWasRecordedAndMissingTracksAreSilent)
{
    RecorderFixture f ("clip");
    EXPECT_TRUE (f.recorder.clip (15, { 0, 0, 0, 0 }, 1).isEmpty()); // ring never prepared or written

    constexpr double kRate = 8000;
    f.ring.prepare (kRate, 60, 2); // one track only
    f.ring.waitUntilFilled();
    EXPECT_TRUE (f.recorder.clip (15, { 0, 0, 0, 0 }, 1).isEmpty()); // nothing written yet

    // Three seconds in odd-sized blocks, wrapping nowhere yet.
    int written = 0;
    while (written < 3 * (int) kRate)
    {
        // 24000 frames in blocks of 333 make 72 full ones and a last one of 24.
        const int n = juce::jmin (333, 3 * (int) kRate - written);
        TrackBlock block (1, n, written);
        f.ring.write (block.channels.data(), 2, n);
        // The bits stand for channel pairs in the order recorded, not for track numbers: bit 1 is
        // the clip's second entry, T4. Without it T4 would be left out rather than written as
        // silence.
        f.ring.markFed (0b11); // both tracks have a source, though the ring holds only the first
        written += n;
    }

    // Float files keep the samples exactly, which the equality checks below need.
    f.recorder.recBitDepth = 32;
    const auto files = f.recorder.clip (60, { 0, 3, 0, 0 }, 2);
    ASSERT_EQ (files.size(), 2);
    EXPECT_TRUE (files[0].getFileName().endsWith ("_T1.wav"));
    EXPECT_TRUE (files[1].getFileName().endsWith ("_T4.wav"));

    auto first = openWav (files[0]);
    auto second = openWav (files[1]);
    // 60 seconds are asked for, but the 3 that were written set the length: 24000 frames.
    ASSERT_EQ (first->lengthInSamples, 3 * (juce::int64) kRate);
    ASSERT_EQ (second->lengthInSamples, 3 * (juce::int64) kRate);

    juce::AudioBuffer<float> a (2, written), b (2, written);
    first->read (&a, 0, written, 0, true, true);
    second->read (&b, 0, written, 0, true, true);
    TrackBlock expected (1, written, 0);
    EXPECT_EQ (a.getSample (0, 1234), expected.audio.getSample (0, 1234));
    EXPECT_EQ (a.getSample (1, written - 1), expected.audio.getSample (1, written - 1));
    EXPECT_EQ (b.getMagnitude (0, written), 0.0f);

    // A short clip is the newest frames.
    const auto shortClip = f.recorder.clip (0.5, { 0, 0, 0, 0 }, 1);
    // Half a second at 8000 Hz is 4000 frames, so the clip's frame 0 is the ring's frame 20000 and
    // its last is 23999.
    ASSERT_EQ (shortClip.size(), 1);
    auto reader = openWav (shortClip[0]);
    ASSERT_EQ (reader->lengthInSamples, 4000);
    juce::AudioBuffer<float> c (2, 4000);
    reader->read (&c, 0, 4000, 0, true, true);
    EXPECT_EQ (c.getSample (0, 3999), expected.audio.getSample (0, written - 1));
    EXPECT_EQ (c.getSample (0, 0), expected.audio.getSample (0, written - 4000));
}

TEST (Recorder, AClipLeavesOutTracksNoSourceFedWithinItAndNamesTheRestFromOneMoment)
{
    struct Case
    {
        const char* what;
        int fedEarly, fedLate; // pairs a source fed in the 5 s before the clip, in the clip's 5 s
        std::vector<juce::String> suffixes;
    };
    // Ten seconds are written; the clip takes the last five, so a track fed up to the block that
    // ends where the clip begins had no source within it.
    const Case cases[] {
        { "every track fed", 0b111, 0b111, { "_T1", "_T2", "_T4" } },
        { "the input (T2) off throughout", 0b101, 0b101, { "_T1", "_T4" } },
        { "T2 switched off before the clip's span", 0b111, 0b101, { "_T1", "_T4" } },
        { "T4 switched on within the clip's span", 0b011, 0b111, { "_T1", "_T2", "_T4" } },
        { "only T2 fed", 0b010, 0b010, { "_T2" } },
        { "no track fed: the first still gives a file", 0, 0, { "_T1" } },
    };
    constexpr double kRate = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecorderFixture f ("unfed");
        f.clockMovesAtEveryLook();
        // Six channels for three pairs, which the clip below names T1, T2 and T4.
        f.ring.prepare (kRate, 20, 6);
        f.ring.waitUntilFilled();
        for (int written = 0; written < 10 * (int) kRate; written += 100)
        {
            TrackBlock block (3, 100, written);
            f.ring.write (block.channels.data(), 6, 100);
            // Marks follow the write they speak for. The last early mark comes at frame 5000,
            // exactly where the clip begins, and must not count as within it.
            f.ring.markFed (written < 5 * (int) kRate ? c.fedEarly : c.fedLate);
        }

        // Three tracks are asked for, so the files keep their _T suffix even when only one is
        // left. All carry 18-30-05 although the clock moves on at each look.
        const auto files = f.recorder.clip (5, { 0, 1, 3, 0 }, 3);
        std::vector<juce::String> expected;
        for (const auto& suffix : c.suffixes)
            expected.push_back ("Tonarium Clip 2024-05-01 18-30-05" + suffix + ".wav");
        EXPECT_EQ (namesOf (files), expected);
    }
}

TEST (Recorder, ClipReadsAcrossTheRingsWrapPoint)
{
    RecorderFixture f ("wrap");
    f.ring.prepare (1000, 1, 2); // 32768 frames at least
    f.ring.waitUntilFilled();
    const int capacity = f.ring.capacity;
    int written = 0;
    // Stops at 38000 frames, the first multiple of 1000 past 32768 + 5000, so the ring has wrapped
    // once.
    while (written < capacity + 5000)
    {
        TrackBlock block (1, 1000, written);
        f.ring.write (block.channels.data(), 2, 1000);
        written += 1000;
    }

    // The clip spans frames 18000 to 37999: 14768 of them lie before the wrap point and 5232 after
    // it, at the ring's start.
    const auto files = f.recorder.clip (20, { 0, 0, 0, 0 }, 1);
    ASSERT_EQ (files.size(), 1);
    auto reader = openWav (files[0]);
    ASSERT_EQ (reader->lengthInSamples, 20000);
    juce::AudioBuffer<float> back (2, 20000);
    reader->read (&back, 0, 20000, 0, true, true);
    TrackBlock expected (1, written, 0);
    // Sound from a lap too early or too late would show, because 32768 is not a multiple of the
    // ramp's 1000 frames.
    for (int i = 0; i < 20000; i += 111)
        EXPECT_EQ (back.getSample (0, i), expected.audio.getSample (0, written - 20000 + i)) << i;
}

TEST (Recorder, WriterThreadRunsWhileTakesRunAndEndsAtTeardown)
{
    // Held by pointer so that the test can destroy the recorder at a chosen moment and time it.
    auto f = std::make_unique<RecorderFixture> ("teardown");
    // Building a recorder starts no thread; the first take does.
    EXPECT_FALSE (threadNamedExists ("Tonarium Recorder"));
    ASSERT_TRUE (f->recorder.startRecording (48000, { 0, 0, 0, 0 }, 1));
    EXPECT_TRUE (threadNamedBecomes ("Tonarium Recorder", true));

    TrackBlock block (1, 4096, 0);
    for (int i = 0; i < 8; ++i)
        f->recorder.writeBlock (block.channels.data(), 2, 4096);

    // Copied now, since the recorder that holds it is gone by the time the file is opened.
    const auto folder = f->recorder.recSaveDir;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    f.reset(); // destroyed with the take running
    // Teardown has to end sooner than kStopWaitMs, even with a take still running.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) Recorder::kStopWaitMs);
    EXPECT_TRUE (threadNamedBecomes ("Tonarium Recorder", false));

    const auto file = folder.getChildFile ("Tonarium Recording 2024-05-01 18-30-05.wav");
    // All 32768 frames are there without a call to stopRecording: destruction writes out the
    // queued blocks and finishes the file.
    EXPECT_EQ (openWav (file)->lengthInSamples, 8 * 4096);
}
