/*
 * Tests the takes service for MIDI, audio and video takes, with files going to a folder made for
 * each test. MIDI and audio takes are really recorded, by starting, playing a few blocks and
 * stopping, and the files are then checked on disk. The video tests start no recorder: they set
 * the take's fields through the probe and check what the service hands on, including that an error
 * or size limit is reported once.
 */
#include "PreparedProcessor.h"
#include "support/TestPaths.h"

namespace
{
/** Takes saved into a folder of their own. */
class TakesServiceTest : public PreparedProcessor
{
protected:
    // SetUp calls this once the processor exists but before it is prepared, so the recorder has
    // its folder before the first block.
    void beforePrepare() override
    {
        // A folder of this test's own: the shared temporary folder is cleared by tests running beside it.
        folder = TestPaths::freshFolder ("takes-service");
        ASSERT_TRUE (folder.isDirectory());
        ProcessorProbe::recorder (*processor).recSaveDir = folder;
    }

    void TearDown() override
    {
        // The processor goes first, so that nothing in it still uses the folder when it is
        // deleted.
        PreparedProcessor::TearDown();
        folder.deleteRecursively();
    }

    juce::File folder;
};
} // namespace

TEST_F (TakesServiceTest, AMidiTakeIsStampedWithTheMetronomesTempoAndMeterAndSavedInTheTakesFolder)
{
    auto& controls = ProcessorProbe::metronome (*processor).controls();
    controls.bpm = 90.0;
    controls.numerator = 3;
    controls.denominator = 4;
    auto& takes = processor->takes();
    EXPECT_EQ (takes.takesFolder(), folder);

    takes.startMidiTake();
    ASSERT_TRUE (takes.midiTakeRunning());
    // Note-on and note-off fall in separate blocks, which gives the take one complete note.
    run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    run ({ juce::MidiMessage::noteOff (1, 60) });

    const auto result = takes.finishMidiTake();
    EXPECT_FALSE (takes.midiTakeRunning());
    ASSERT_EQ (result.outcome, MidiTakeResult::Outcome::written);
    EXPECT_EQ (result.file.getParentDirectory(), folder);

    juce::FileInputStream in (result.file);
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));
    // All tracks are merged, so the test does not depend on which one carries the tempo and meter.
    juce::MidiMessageSequence meta;
    for (int t = 0; t < file.getNumTracks(); ++t)
        meta.addSequence (*file.getTrack (t), 0.0);

    bool tempoSeen = false, meterSeen = false;
    for (const auto* event : meta)
    {
        const auto& m = event->message;
        if (m.isTempoMetaEvent())
        {
            tempoSeen = true;
            // MIDI files store tempo as whole microseconds per quarter note. 90 bpm is 666666.67,
            // so rounding gives back about 89.99996 and an exact comparison would fail.
            EXPECT_NEAR (60.0 / m.getTempoSecondsPerQuarterNote(), 90.0, 1.0e-3);
        }
        if (m.isTimeSignatureMetaEvent())
        {
            int numerator = 0, denominator = 0;
            m.getTimeSignatureInfo (numerator, denominator);
            meterSeen = true;
            EXPECT_EQ (numerator, 3);
            EXPECT_EQ (denominator, 4);
        }
    }
    // The checks in the loop run only if such an event exists; these flags make a missing one
    // fail.
    EXPECT_TRUE (tempoSeen);
    EXPECT_TRUE (meterSeen);

    EXPECT_EQ (takes.finishMidiTake().outcome, MidiTakeResult::Outcome::notRecording) << "one take, one file";
}

TEST_F (TakesServiceTest, AnAudioTakeHandsBackTheFilesItWrote)
{
    auto& takes = processor->takes();
    // Sets up the tracks to record before the take starts.
    takes.rebuildRecordTracks();
    ASSERT_TRUE (takes.startAudioTake());
    EXPECT_TRUE (takes.audioTakeRunning());
    // Eight blocks of 256 samples are 2048 samples, about 43 ms at 48 kHz.
    for (int i = 0; i < 8; ++i)
        run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });

    const auto files = takes.stopAudioTake();
    EXPECT_FALSE (takes.audioTakeRunning());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (file.getParentDirectory(), folder);
    }
}

TEST_F (TakesServiceTest, TheVideoTakesWordsAreTakenOnce)
{
    auto& take = ProcessorProbe::videoTake (*processor);
    auto& takes = processor->takes();

    EXPECT_FALSE (takes.takeVideoError().has_value());
    EXPECT_FALSE (takes.videoErrorWaiting());
    {
        // The text and its explained flag are written together under the lock, and the pending
        // flag is raised only afterwards, so whoever sees it finds both in place.
        const juce::ScopedLock guard (take.videoLock);
        take.videoError = "The screen recorder stopped";
        take.videoErrorExplained = false;
    }
    take.videoErrorPending = true;
    EXPECT_TRUE (takes.videoErrorWaiting());
    const auto error = takes.takeVideoError();
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->text, "The screen recorder stopped");
    EXPECT_FALSE (error->explained);
    EXPECT_FALSE (takes.takeVideoError().has_value()) << "taken once";

    EXPECT_FALSE (takes.takeSizeLimitHit());
    // The size limit is a bare flag with no text: the first call reports and clears it, the second
    // finds nothing.
    take.videoSizeLimitHit = true;
    EXPECT_TRUE (takes.takeSizeLimitHit());
    EXPECT_FALSE (takes.takeSizeLimitHit());

    EXPECT_EQ (takes.finishedVideoFile(), juce::File());
    {
        const juce::ScopedLock guard (take.videoLock);
        // The take keeps the finished file as a full path string, which the service turns back
        // into a file; before that it answers with an empty one.
        take.videoFinishedFile = folder.getChildFile ("take.mov").getFullPathName();
    }
    EXPECT_EQ (takes.finishedVideoFile(), folder.getChildFile ("take.mov"));
}

TEST_F (TakesServiceTest, StoppingAVideoTakeWithoutARecorderEndsItAtOnce)
{
    auto& take = ProcessorProbe::videoTake (*processor);
    // Set by hand, so the take counts as running with no recorder behind it. Stopping must clear
    // this within the call, as no recorder will report an end later.
    take.videoRecording = true;
    ASSERT_TRUE (processor->takes().videoTakeRunning());

    processor->takes().stopVideoTake();
    EXPECT_FALSE (processor->takes().videoTakeRunning());
}
