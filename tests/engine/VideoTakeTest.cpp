/*
 * Checks a video take from start to finish: plan functions for disk space, file names and encoder
 * settings, then the processor's handling of a recorder that a test seam hands it. Most fixture
 * tests use a fake recorder and play its part by calling the callbacks and pull function the take
 * gave it, then read the take's state, its log lines and any pending permission request. The later
 * tests run real threads for the device and the recorder's pull, to check that the audio ring is
 * not replaced while a pull is reading it. Ring positions count device samples, and a take counts
 * from the frame at which it started.
 */
#include "engine/PluginProcessor.h"
#include "engine/VideoTakePlan.h"
#include "platform/VideoRecorder.h"
#include "platform/video/FfmpegMovieWriter.h"
#include "platform/video/LinuxVideoRecorder.h"
#include "platform/video/VideoTakeTexts.h"
#include "platform/video/WindowFrameSource.h"
#include "support/CapturedAppLog.h"
#include "support/FakeVideoRecorder.h"
#include "support/FakeVideoSeams.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// JUCE counts months from 0, so the 2 here is March: the file names below read 20260307_140533.
// The last argument makes it local time.
const juce::Time kTakeTime (2026, 2, 7, 14, 5, 33, 0, true);

// Gives each test a processor whose recorder, free disk space and clock come from the fixture.
// Tests that loop over cases call SetUp() again for a fresh processor, while freeBytes, fake and
// log carry over from one case to the next.
class VideoTakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // When a test calls SetUp() again, the old processor has to be gone before the next one is
        // built; assigning the new one directly would leave both alive during construction.
        processor.reset();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prefs().edit().video.videoSaveDir = folder.getFullPathName();
        processor->prefs().edit().video.videoFps = 60; // the disk figures below are of 60 fps takes
        // The processor owns the recorder it gets from here; the fixture keeps only a raw pointer,
        // so that a test can read what the take passed in and call its callbacks.
        ProcessorProbe::videoSeams (*processor).makeVideoRecorder = [this]
        {
            auto r = std::make_unique<FakeVideoRecorder>();
            fake = r.get();
            return r;
        };
        // Reads the member at each call, so a test can set freeBytes after SetUp() and still have
        // it count for the next start.
        ProcessorProbe::videoSeams (*processor).bytesFreeOn = [this] (const juce::File&)
        { return freeBytes; };
        ProcessorProbe::videoSeams (*processor).videoClock = []
        { return kTakeTime; };
    }

    bool start() { return processor->takes().startVideoRecording (&window, 0); }

    // Copies the text out under videoLock, the lock that goes with the take's strings, so the
    // comparison in the test works on its own copy.
    juce::String takeError()
    {
        const juce::ScopedLock guard (ProcessorProbe::videoTake (*processor).videoLock);
        return ProcessorProbe::videoTake (*processor).videoError;
    }

    // True when the processor has any permission request waiting, whichever one it is.
    static bool permissionAsked (const AudioPluginAudioProcessor& p) { return ProcessorProbe::pendingPermission (p).pending() != Permission::none; }

    juce::String finishedFile()
    {
        const juce::ScopedLock guard (ProcessorProbe::videoTake (*processor).videoLock);
        return ProcessorProbe::videoTake (*processor).videoFinishedFile;
    }

    int window = 0; // stands for the native view
    juce::File folder = TestPaths::freshFolder ("video takes");
    // Far above the disk floor, so a start is not refused or warned about unless a test lowers it.
    // SetUp() does not put it back.
    juce::int64 freeBytes = 50000000000;
    // Not owned. Null until the seam first makes a recorder, and dangling once the processor drops
    // that recorder.
    FakeVideoRecorder* fake = nullptr;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    // Lives for the whole test, across repeated SetUp() calls, so lines of earlier cases are still
    // in it. A check on one case's lines has to compare counts or look for text unique to that
    // case.
    CapturedAppLog log;
};
} // namespace

// The floor is 2.0 GB. The free space is rounded to the nearest tenth but the shortfall upwards:
// with 1.23 GB free, 0.77 GB is missing and the message asks for 0.8. Rounding the shortfall to
// nearest would ask for 0.0 GB at 1999999999 bytes.
TEST (VideoTakePlan, TheDiskFloorNamesTheShortfallRoundedUpToATenth)
{
    struct Case
    {
        juce::int64 freeBytes;
        const char* message;
    };
    const Case cases[] = {
        { 1500000000, "Not enough disk space to record: only 1.5 GB free. Free up at least 0.5 GB to start recording." },
        { 1230000000, "Not enough disk space to record: only 1.2 GB free. Free up at least 0.8 GB to start recording." },
        { 1999999999, "Not enough disk space to record: only 2.0 GB free. Free up at least 0.1 GB to start recording." },
        { 1, "Not enough disk space to record: only 0.0 GB free. Free up at least 2.0 GB to start recording." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VideoTakePlan::diskFloorMessage (c.freeBytes), juce::String (c.message)) << c.freeBytes;
}

// Zero or a negative figure means the free space could not be told, which is not the same as a
// full disk. Exactly 2000000000 bytes already passes the floor and is only low; the step from low
// to enough lies between 5.1 and 5.2 GB.
TEST (VideoTakePlan, TheDiskIsJudgedAgainstTheFloorAndOneMinuteOfHeadroom)
{
    using V = VideoTakePlan::DiskVerdict;
    VideoSettings window; // window size, no alpha, no cap
    window.videoFps = 60;
    const juce::Array<int> ids { 0 };
    // 150000000 bytes a minute is 150000000 * 8 / 60 = 20000000 bits a second, for 60 fps at
    // window size without a cap.
    const auto perMinute = VideoTakePlan::bytesPerMinute (window, ids, 0);
    EXPECT_NEAR ((double) perMinute, 150000000.0, 1000.0); // about 20 Mbit/s

    struct Case
    {
        juce::int64 freeBytes;
        V verdict;
    };
    const Case cases[] = {
        { 0, V::unknown },
        { -1, V::unknown },
        { 1, V::refused },
        { 1999999999, V::refused },
        { 2000000000, V::low },
        { 5100000000, V::low },
        { 5200000000, V::enough },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VideoTakePlan::judgeDisk (c.freeBytes, perMinute), c.verdict) << c.freeBytes;
}

// A size cap works by holding the bitrate down, so it can only apply to a codec that has bitrate
// control. The 500 MB cap becomes a file limit of 485000000 bytes, 3 % under it, and the budget
// goes through unchanged as the video bitrate. Where no cap applies, the limit and both bitrates
// are 0.
TEST (VideoTakePlan, TheSizeCapAndCodecFollowTheCodecsOnOffer)
{
    // The fields up to budget are what goes into makeConfig; maxFileBytes and those after it are
    // what the config must hold.
    struct Case
    {
        const char* name;
        juce::Array<int> ids;
        bool alpha;
        int chosenCodec;
        int maxMB;
        int tracks;
        juce::int64 budget;
        juce::int64 maxFileBytes;
        int videoBps, audioBps, codec;
        bool alphaChannel;
    };
    const Case cases[] = {
        { "cap without alpha", { 0 }, false, 1, 500, 1, 40000000, 485000000, 40000000, 128000, 0, false },
        { "no cap", { 0 }, false, 1, 0, 1, 0, 0, 0, 0, 0, false },
        // Here the only alpha codec has no bitrate control: a saved 7 (or 1) means it, uncapped.
        { "alpha, unknown codec", { 0 }, true, 7, 500, 1, 0, 0, 0, 0, 0, true },
        { "alpha, codec 1 not offered", { 0 }, true, 1, 500, 2, 0, 0, 0, 0, 0, true },
        // Where a codec with bitrate control is offered, it keeps the cap.
        { "alpha with a capped codec", { 1, 0 }, true, 1, 500, 1, 30000000, 485000000, 30000000, 128000, 1, true },
        { "alpha, no codecs at all", {}, true, 1, 500, 1, 40000000, 485000000, 40000000, 128000, 0, false },
    };

    for (const auto& c : cases)
    {
        VideoSettings video;
        video.videoAlpha = c.alpha;
        video.videoAlphaCodec = c.chosenCodec;
        video.videoMaxSizeMB = c.maxMB;
        // A title bar height of -5 goes in to show that a negative one is brought up to 0, which
        // the last check of the loop reads back.
        const auto config = VideoTakePlan::makeConfig (video, c.ids, 48000.0, c.tracks, -5, c.budget);
        EXPECT_EQ (config.maxFileBytes, c.maxFileBytes) << c.name;
        EXPECT_EQ (config.videoBitrateBps, c.videoBps) << c.name;
        EXPECT_EQ (config.audioBitrateBps, c.audioBps) << c.name;
        EXPECT_EQ (config.alphaCodec, c.codec) << c.name;
        EXPECT_EQ (config.alphaChannel, c.alphaChannel) << c.name;
        EXPECT_EQ (config.numAudioTracks, juce::jmax (1, c.tracks)) << c.name;
        EXPECT_EQ (config.titleBarPoints, 0) << c.name;
    }
}

// Alpha decides the container only when an alpha codec is on offer: then even a saved mp4 becomes
// .mov. With no codec, alpha is dropped and the chosen container stands.
TEST (VideoTakePlan, TakesAreNamedByTimeWithBracketsWhenTakenAndTheMenuNamesTheirContainer)
{
    const auto folder = TestPaths::freshFolder ("video names");
    struct Case
    {
        VideoContainer format;
        bool alpha;
        juce::Array<int> ids;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        { VideoContainer::mov, false, { 0 }, "Tonarium_20260307_140533.mov", ".mov" },
        { VideoContainer::mp4, false, { 0 }, "Tonarium_20260307_140533.mp4", ".mp4" },
        { VideoContainer::mp4, true, { 0 }, "Tonarium_20260307_140533.mov", ".mov, ProRes 4444" }, // alpha needs the .mov container
        { VideoContainer::mp4, true, {}, "Tonarium_20260307_140533.mp4", ".mp4" },                 // no alpha codec: no alpha
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        VideoSettings video;
        video.videoFormat = c.format;
        video.videoAlpha = c.alpha;
        // Only picks a name and creates nothing: the first and third cases both get the plain .mov
        // name, without a bracket, from the same folder.
        EXPECT_EQ (VideoTakePlan::outputFile (folder, video, c.ids, kTakeTime).getFileName(), juce::String (c.name));
        EXPECT_EQ (VideoTakePlan::containerLabel (video, c.ids), juce::String (c.label));
    }

    const juce::Array<int> ids { 0 };
    // Settings left at their defaults give an mp4.
    EXPECT_EQ (VideoTakePlan::outputFile (folder, VideoSettings(), ids, kTakeTime).getFileExtension(), juce::String (".mp4"));

    VideoSettings mov;
    mov.videoFormat = VideoContainer::mov;
    // The file has to exist on disk for the next call to find its name taken and count on to (2).
    ASSERT_TRUE (VideoTakePlan::outputFile (folder, mov, ids, kTakeTime).create());
    EXPECT_EQ (VideoTakePlan::outputFile (folder, mov, ids, kTakeTime).getFileName(), juce::String ("Tonarium_20260307_140533(2).mov"));
}

// Each refusal must leave an error waiting for the user and the same text in the log, with no take
// running and no permission request, since a missing window, a missing recorder or a full disk is
// not a matter of permission.
TEST_F (VideoTakeTest, ARefusedStartSaysWhyAndBindsNoTake)
{
    struct Case
    {
        const char* name;
        bool withWindow;
        bool withRecorder;
        juce::int64 freeBytes;
        juce::String error;
    };
    // The table is filled before the loop changes freeBytes, so the first two rows hold the
    // fixture's 50 GB and cannot fail on the disk check instead.
    const Case cases[] = {
        { "no window", false, true, freeBytes, "No window to record. Try again once the Tonarium window is on screen." },
        { "no recorder", true, false, freeBytes, "Video recording isn't available on this system." },
        { "disk floor", true, true, 1500000000, "Not enough disk space to record: only 1.5 GB free. Free up at least 0.5 GB to start recording." },
    };

    for (const auto& c : cases)
    {
        SetUp();
        freeBytes = c.freeBytes;
        // Has to come after SetUp(), which installs the factory that makes a fake. An empty
        // pointer from the factory is how a platform without a recorder looks to the take.
        if (! c.withRecorder)
            ProcessorProbe::videoSeams (*processor).makeVideoRecorder = []
            { return std::unique_ptr<VideoRecorder>(); };

        EXPECT_FALSE (processor->takes().startVideoRecording (c.withWindow ? &window : nullptr, 0)) << c.name;
        EXPECT_FALSE (processor->takes().videoTakeRunning()) << c.name;
        EXPECT_TRUE (ProcessorProbe::videoTake (*processor).videoErrorPending.load()) << c.name;
        EXPECT_EQ (takeError(), c.error) << c.name;
        EXPECT_TRUE (log.contains ("Video capture failed: " + c.error)) << c.name;
        EXPECT_EQ (permissionAsked (*processor), false) << c.name;
        // A recorder may or may not have been made before the refusal; if one was, it must not
        // have been started.
        if (fake != nullptr)
        {
            EXPECT_EQ (fake->starts, 0) << c.name;
        }
        // The next SetUp() destroys the processor and the recorder it owns, so a pointer kept from
        // this case would dangle in a case that makes no recorder.
        fake = nullptr;
    }
    // The log gives the free space to two decimals where the user's message gives one, and names
    // the folder.
    EXPECT_TRUE (log.contains ("Video: refused to start -- 1.50 GB free on " + folder.getFullPathName() + ", floor is 2.0 GB."));
}

// Between the floor and the recommended space the take starts and only the log warns. Free space
// of 0 counts as unknown and starts without a warning.
TEST_F (VideoTakeTest, LowDiskSpaceWarnsInTheLogAndStartsTheTake)
{
    struct Case
    {
        juce::int64 freeBytes;
        bool warned;
    };
    const Case cases[] = { { 0, false }, { 2000000000, true }, { 5100000000, true }, { 5200000000, false } };

    for (const auto& c : cases)
    {
        SetUp();
        freeBytes = c.freeBytes;
        // The log still holds the warnings of earlier cases, so only the growth of this count
        // belongs to the case.
        const int before = log.countContaining ("Video: starting a take with only ");
        EXPECT_TRUE (start()) << c.freeBytes;
        EXPECT_TRUE (processor->takes().videoTakeRunning()) << c.freeBytes;
        ASSERT_NE (fake, nullptr);
        EXPECT_EQ (fake->starts, 1);
        EXPECT_EQ (fake->nativeView, &window);
        EXPECT_EQ (fake->config.output.getParentDirectory(), folder);
        EXPECT_EQ (log.countContaining ("Video: starting a take with only ") - before, c.warned ? 1 : 0) << c.freeBytes;
    }
    // Compares the whole line, for the 5.1 GB case. The bytes \xe2\x80\x94 are a dash in UTF-8,
    // which juce::String takes correctly only through CharPointer_UTF8.
    EXPECT_TRUE (log.lines().contains (juce::String (juce::CharPointer_UTF8 ("Video: starting a take with only 5.1 GB free on ")) + folder.getFullPathName()
                                       + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 the take may end by itself when the disk fills. 5.2 GB recommended."))));
}

// A recorder may report late, when the next take is already running. Callbacks bound to the
// earlier take must then leave the current one running and set none of its flags.
TEST_F (VideoTakeTest, AnOlderTakesCallbacksChangeNothing)
{
    ASSERT_TRUE (start());
    // Copied out now, because the second start gives fake other callbacks.
    auto oldStopped = fake->onStopped;
    auto oldError = fake->onError;
    // The last argument says whether the take ended at its size limit; the callback takes effect
    // before it returns, so no messages need pumping before the next check.
    fake->onStopped (folder.getChildFile ("first.mov"), true, false);
    EXPECT_FALSE (processor->takes().videoTakeRunning());

    ASSERT_TRUE (start());
    EXPECT_EQ (finishedFile(), juce::String()); // a new take forgets the previous take's file

    oldStopped (folder.getChildFile ("late.mov"), true, true);
    // A text the take has no explanation for would, from the current take, bring up the capture
    // prompt. That makes it the stronger probe: from an old take not even the prompt may appear.
    oldError ("Something odd");
    EXPECT_TRUE (processor->takes().videoTakeRunning());
    EXPECT_FALSE (ProcessorProbe::videoTake (*processor).videoSizeLimitHit.load());
    EXPECT_FALSE (ProcessorProbe::videoTake (*processor).videoErrorPending.load());
    EXPECT_FALSE (permissionAsked (*processor));

    // The same arguments as the late call, now from the current take, do end it, store its file
    // and set the size limit flag. So the checks above passed because of which take was calling,
    // not because the arguments had no effect.
    fake->onStopped (folder.getChildFile ("second.mov"), true, true);
    EXPECT_FALSE (processor->takes().videoTakeRunning());
    EXPECT_EQ (finishedFile(), folder.getChildFile ("second.mov").getFullPathName());
    EXPECT_TRUE (ProcessorProbe::videoTake (*processor).videoSizeLimitHit.load());
}

// The take tells errors apart by their text. One with a known beginning explains itself and is
// shown as it is; any other may come from a refused capture, so the permission request is raised
// too. Both end the take and leave the error waiting.
TEST_F (VideoTakeTest, AnUnexplainedErrorAsksForTheCapturePromptAndAKnownOneToasts)
{
    struct Case
    {
        const char* text;
        bool explained;
    };
    const Case cases[] = {
        { "Recording stopped mid-take: the device went away", true },
        { "writing the video file failed: disk", true }, // compared without case
        { "Alpha video: unsupported", true },
        { "Low disk space: 1 GB", true },
        { "Not enough disk space", true },
        { "The display server refused the capture", false },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each text, so an error flag or permission request from the case
        // before cannot satisfy this one.
        SetUp();
        ASSERT_TRUE (start());
        fake->onError (c.text);
        EXPECT_FALSE (processor->takes().videoTakeRunning()) << c.text;
        EXPECT_TRUE (ProcessorProbe::videoTake (*processor).videoErrorPending.load()) << c.text;
        EXPECT_EQ (ProcessorProbe::videoTake (*processor).videoErrorExplained, c.explained) << c.text;
        EXPECT_EQ (permissionAsked (*processor), ! c.explained) << c.text;
        EXPECT_EQ (takeError(), juce::String (c.text));
    }
}

// Dropped pictures are reported through the same callback as failures, and only the wording of the
// text decides which prefix the log line gets.
TEST_F (VideoTakeTest, PicturesLeftOutAreLoggedAsAWarningAndAFailureAsAFailure)
{
    struct Case
    {
        juce::String text, logged;
    };
    const Case cases[] = {
        { VideoTakeTexts::picturesDropped (12), "Video take warning: " + VideoTakeTexts::picturesDropped (12) },
        { "Recording stopped mid-take: the device went away", "Video capture failed: Recording stopped mid-take: the device went away" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        ASSERT_TRUE (start());
        fake->onError (c.text);
        // Exactly one line may hold the text: a warning must not be logged a second time as a
        // failure.
        EXPECT_EQ (log.countContaining (c.text), 1) << c.text;
        EXPECT_TRUE (log.contains (c.logged)) << c.text;
        EXPECT_TRUE (ProcessorProbe::videoTake (*processor).videoErrorExplained) << c.text;
    }
}

// Ties the recorder's wording to the take's list of known beginnings. If a sentence is reworded or
// added without the list following, the user would be asked for a capture permission that has
// nothing to do with the error.
TEST_F (VideoTakeTest, EveryRecorderSentenceToastsAndNoneAsksForTheCapturePrompt)
{
    auto sentences = VideoTakeTexts::examples();

    // And the texts as the real writer and picture source give them.
    FfmpegMovieWriter writer;
    MovieWriter::Settings settings;
    // The parent folder does not exist, so open() fails and gives its real error text.
    settings.file = folder.getChildFile ("missing").getChildFile ("take.mp4");
    settings.width = settings.height = 16;
    juce::String error;
    ASSERT_FALSE (writer.open (settings, error));
    sentences.add (error);
    // The address of an int is no window of the display, so start() must fail and fill in its
    // error.
    WindowFrameSource nowhere (&window);
    ASSERT_FALSE (nowhere.start (
        { 0, 0, 16, 16 }, 16, 16, 30, false, [] (const juce::Image&, double) {}, error));
    sentences.add (error);

    for (const auto& text : sentences)
    {
        SCOPED_TRACE (text);
        SetUp();
        ASSERT_TRUE (start());
        fake->onError (text);
        EXPECT_TRUE (ProcessorProbe::videoTake (*processor).videoErrorExplained);
        EXPECT_FALSE (permissionAsked (*processor));
        EXPECT_EQ (takeError(), text);
    }
}

// The take reads from the ring's frame count at its start, and a pull hands out only what is
// there: 30 frames of the 64 asked for, then 0, without waiting for more.
TEST_F (VideoTakeTest, TheRecorderPullsTheTakesAudioFromWhereTheTakeBegan)
{
    ProcessorProbe::videoTake (*processor).prepare (48000.0);
    auto& ring = ProcessorProbe::videoTake (*processor).videoAudioRing;
    ring.waitUntilFilled();

    const auto writeFrames = [&ring] (float value, int frames)
    {
        std::vector<float> data ((size_t) frames, value);
        // Every ring channel points to the same data, so whichever track the take reads, the value
        // tells only when it was written.
        std::vector<const float*> channels (VideoTakeAudio::kRingChannels, data.data());
        ring.write (channels.data(), (int) channels.size(), frames);
    };
    writeFrames (1.0f, 100); // before the take: never delivered

    ASSERT_TRUE (start());
    EXPECT_EQ (ProcessorProbe::videoTake (*processor).videoReadFrame.load(), 100);
    writeFrames (2.0f, 30);

    // 30 stereo frames are 60 floats, so index 59 is the last one written, and the -1 at index 60
    // shows the pull stopped there.
    std::vector<float> dest (2 * 64, -1.0f);
    EXPECT_EQ (fake->pullAudio (dest.data(), 64), 30);
    EXPECT_EQ (dest[0], 2.0f);
    EXPECT_EQ (dest[59], 2.0f);
    EXPECT_EQ (dest[60], -1.0f); // nothing written past what was delivered
    EXPECT_EQ (fake->pullAudio (dest.data(), 64), 0);
}

// A picture is placed by sound, not by time. The first picture after a note change goes to the
// sample of that change; later pictures of the same music go to the ring position reached when
// that music was taken. Positions count from the take's start, here ring frame 100.
TEST_F (VideoTakeTest, APictureGoesWhereTheNotesItShowsChangedInTheSoundElseWhereItsMusicWasTaken)
{
    auto& take = ProcessorProbe::videoTake (*processor);
    take.prepare (48000.0);
    take.videoAudioRing.waitUntilFilled();
    const std::vector<float> block (256, 0.5f);
    std::vector<const float*> channels (VideoTakeAudio::kRingChannels, block.data());
    take.videoAudioRing.write (channels.data(), (int) channels.size(), 100); // before the take
    ASSERT_TRUE (start());
    ASSERT_TRUE (fake->config.pictureSoundFrame != nullptr);
    ASSERT_TRUE (fake->config.pictureShowsNewNotes != nullptr);
    // Goes through fake at each call, so after a second start it asks the current take.
    const auto picture = [this]
    { return fake->config.pictureSoundFrame(); };
    // Speaks of the picture that pictureSoundFrame placed last, so it has to be asked after
    // picture(), not before.
    const auto newNotes = [this]
    { return fake->config.pictureShowsNewNotes(); };
    // One block as the audio callback makes it: its notes published, then its sound written.
    const auto block256 = [&] (int change)
    {
        // The order matters: between notesPublishing and notesPublished the notes are changing and
        // a reader must not trust them. The change is an offset into the block, or -1 for none,
        // and the sound is written last.
        take.notesPublishing();
        take.notesPublished (change, 256);
        take.write (channels.data(), (int) channels.size(), 256);
    };
    // The stamp tells which publication the notes were read from; musicStateTaken accepts it only
    // if none has begun or ended since. A reader that gets false has to read the notes again.
    const auto taken = [&]
    { return take.musicStateTaken (take.notesStamp()); };

    EXPECT_EQ (picture(), 0) << "no music taken yet: the take's start";

    // A note 40 samples into the first block: the picture showing it goes to that sample.
    block256 (40);
    ASSERT_TRUE (taken());
    EXPECT_EQ (picture(), 40);
    EXPECT_TRUE (newNotes()) << "the first picture of the note";
    EXPECT_EQ (picture(), 256) << "the same music again shows where it was taken";
    EXPECT_FALSE (newNotes());

    block256 (-1);
    ASSERT_TRUE (taken());
    // No note changed in this block, so the picture goes to its end: 256 + 256 = 512.
    EXPECT_EQ (picture(), 512);

    // A block published its notes while they were read: read again, with the block's place.
    const auto stale = take.notesStamp();
    take.notesPublishing();
    EXPECT_FALSE (take.musicStateTaken (take.notesStamp())) << "in the middle of a publication";
    take.notesPublished (10, 256);
    EXPECT_FALSE (take.musicStateTaken (stale));
    ASSERT_TRUE (taken());
    // The block starts at 512 and its note changes 10 samples in, so the picture goes to 522, even
    // though the ring has not yet received that block.
    EXPECT_EQ (picture(), 522) << "the block's sound is not written yet, its place is known";
    take.write (channels.data(), (int) channels.size(), 256);
    // The note has had its first picture, so this one goes to the end of the block the music was
    // taken with: 512 + 256 = 768.
    EXPECT_EQ (picture(), 768);

    // A later take counts from its own start; an ended take's placing says nothing.
    const auto old = fake->config.pictureSoundFrame;
    processor->takes().stopVideoTake();
    fake->onStopped ({}, false, false);
    ASSERT_TRUE (start());
    EXPECT_EQ (old(), -1);
    ASSERT_TRUE (taken());
    // The second take starts where the ring stands now, and the music was taken at that same
    // frame, so its count begins at 0 again.
    EXPECT_EQ (picture(), 0);
}

// After a device restart the ring's count begins again at 0, so a note position kept from before
// would lie far ahead of the new sound. Starting a take must therefore forget the earlier one's
// note changes.
TEST_F (VideoTakeTest, ATakeAfterTheRingRestartedPlacesItsPicturesByItsOwnSound)
{
    auto& take = ProcessorProbe::videoTake (*processor);
    take.prepare (48000.0);
    take.videoAudioRing.waitUntilFilled();
    const std::vector<float> block (256, 0.5f);
    std::vector<const float*> channels (VideoTakeAudio::kRingChannels, block.data());
    const auto block256 = [&] (int change)
    {
        take.notesPublishing();
        take.notesPublished (change, 256);
        take.write (channels.data(), (int) channels.size(), 256);
    };
    const auto picture = [this]
    { return fake->config.pictureSoundFrame(); };

    // A take with notes far into the ring's count.
    ASSERT_TRUE (start());
    // 40 blocks of 256 frames make 10240, with the last note change at 39 * 256 + 10 = 9994. No
    // picture is asked for in this take, so that change is still waiting when it ends.
    for (int b = 0; b < 40; ++b)
        block256 (10);
    processor->takes().stopVideoTake();
    fake->onStopped ({}, false, false);

    // The device restarts (the ring counts from 0 again); the next take plays no note at first.
    take.prepare (48000.0);
    take.videoAudioRing.waitUntilFilled();
    ASSERT_TRUE (start());
    block256 (-1);
    ASSERT_TRUE (take.musicStateTaken (take.notesStamp()));
    EXPECT_EQ (picture(), 256) << "a note of the take before placed the picture";
    block256 (40);
    ASSERT_TRUE (take.musicStateTaken (take.notesStamp()));
    // The second block starts at 256 and its note changes 40 samples in: 256 + 40 = 296.
    EXPECT_EQ (picture(), 296);
}

// When the writer laps the reader, the pull must still deliver as many frames as went by. Leaving
// the lost ones out would shorten the sound and shift every later picture against it.
TEST_F (VideoTakeTest, APullThatFellAWholeRingBehindGetsSilenceForWhatItLostAndSaysHowMuch)
{
    ProcessorProbe::videoTake (*processor).prepare (48000.0);
    auto& ring = ProcessorProbe::videoTake (*processor).videoAudioRing;
    ring.waitUntilFilled();
    ASSERT_TRUE (start());

    const auto writeFrames = [&ring] (float value, int frames)
    {
        // The source holds 512 frames, so longer runs go in as several blocks, the last one cut to
        // what remains.
        std::vector<float> data (512, value);
        std::vector<const float*> channels (VideoTakeAudio::kRingChannels, data.data());
        for (int done = 0; done < frames; done += 512)
            ring.write (channels.data(), (int) channels.size(), juce::jmin (512, frames - done));
    };
    writeFrames (1.0f, 1024);          // overwritten before the pull
    writeFrames (2.0f, ring.capacity); // the whole ring

    // The sound keeps its length (the pictures are placed by it): the lost frames are silence.
    std::vector<float> dest (2 * 1536, -1.0f);
    EXPECT_EQ (fake->pullAudio (dest.data(), 1000), 1000);
    // Continues in dest after the first 1000 frames, which are 2000 floats. The loss of 1024
    // frames spans both pulls: the first is all silence, the second has 24 silent frames and then
    // 512 held ones. It still counts as one loss in the log.
    EXPECT_EQ (fake->pullAudio (dest.data() + 2000, 536), 536);
    EXPECT_EQ (dest[0], 0.0f);
    EXPECT_EQ (dest[2 * 1024 - 1], 0.0f);
    EXPECT_EQ (dest[2 * 1024], 2.0f) << "the first frame still held follows the lost ones";
    EXPECT_EQ (dest[2 * 1536 - 1], 2.0f);
    EXPECT_EQ (log.countContaining ("Video: audio ring overran"), 1) << "one loss, told once";
    EXPECT_TRUE (log.contains ("Video: audio ring overran -- 1024 frames lost; silence stands in for them, so the pictures stay with the sound."));

    EXPECT_EQ (fake->pullAudio (dest.data(), 64), 64); // reading goes on without a new loss
    EXPECT_EQ (log.countContaining ("Video: audio ring overran"), 1);

    // A later loss is news again.
    writeFrames (3.0f, ring.capacity + 512);
    // The reader stood at frame 1600 and the oldest frame still held is now capacity + 1536, so
    // the loss is far longer than this pull and all 64 frames are silence.
    EXPECT_EQ (fake->pullAudio (dest.data(), 64), 64);
    EXPECT_EQ (dest[0], 0.0f);
    EXPECT_EQ (log.countContaining ("Video: audio ring overran"), 2);
}

// Runs the real recorder between a fake picture source and a fake writer, to follow the record
// tracks from the ring into the movie's tracks.
TEST_F (VideoTakeTest, TheActiveRecordTracksBecomeTheMoviesTracksInOrder)
{
    // Shared with the fakes the recorder owns, so the test can still read what they saw after the
    // recorder has let them go.
    auto window = std::make_shared<FakeFrameSource::Record>();
    auto movie = std::make_shared<FakeMovie>();
    ProcessorProbe::videoSeams (*processor).makeVideoRecorder = [window, movie]
    {
        return std::make_unique<LinuxVideoRecorder> ([window] (void*)
                                                     { return std::make_unique<FakeFrameSource> (window); },
                                                     [movie]
                                                     { return std::make_unique<FakeMovieWriter> (movie); });
    };
    auto& routing = ProcessorProbe::recordTracks (*processor);
    // Indices count from 0. The movie's tracks are named by their place in this list, not by the
    // record track they come from, so the titles checked below are T1 and T2.
    routing.activeRecordTracks = { 1, 3, 0, 0 }; // T2 and T4
    routing.activeRecordTrackCount = 2;
    auto& take = ProcessorProbe::videoTake (*processor);
    take.prepare (48000.0);
    take.videoAudioRing.waitUntilFilled();

    ASSERT_TRUE (start());
    window->push (juce::Image (juce::Image::ARGB, 4, 4, true), juce::Time::getMillisecondCounterHiRes() / 1000.0);
    // The audio callback writes the active tracks as consecutive stereo pairs. What comes before
    // the first audio tick after the picture is dropped as pre-roll, so the test keeps writing.
    const std::vector<float> t2 (480, 0.2f), t4 (480, 0.4f);
    const float* pairs[] { t2.data(), t2.data(), t4.data(), t4.data() };
    const auto chunksOf = [&movie] (int track)
    {
        std::vector<FakeMovie::Chunk> out;
        for (const auto& c : movie->chunksCopy())
            if (c.track == track)
                out.push_back (c);
        return out;
    };
    // Each turn writes 480 frames and sleeps 10 ms, about the pace of a 48000 Hz device, until the
    // second track has reached the writer.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        take.write (pairs, 4, 480);
                                        juce::Thread::sleep (10);
                                        return ! chunksOf (1).empty(); }));
    processor->takes().stopVideoTake();
    // Stopping only asks for the end; the recorder finishes the file on its own and reports back
    // through messages, so the file name is checked after this wait.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! take.videoRecording.load(); }));

    EXPECT_EQ (movie->settings.audioTracks, 2);
    EXPECT_EQ (movie->settings.trackTitles, juce::StringArray ({ "Tonarium T1", "Tonarium T2" }));
    const auto first = chunksOf (0), second = chunksOf (1);
    ASSERT_FALSE (first.empty());
    ASSERT_FALSE (second.empty());
    EXPECT_EQ (first[0].samples[0], 0.2f);
    // Index 1 is the right channel of the first frame, so both sides of the pair are known to come
    // from T4.
    EXPECT_EQ (second[0].samples[1], 0.4f);
    EXPECT_EQ (finishedFile(), movie->settings.file.getFullPathName());
}

namespace
{
/** Pulls a take's sound on a thread of its own, as the platform's recorder does, and goes on
    pulling for a while after its stop was asked for, as a take finishing its file does. */
class PullingVideoRecorder final : public VideoRecorder
{
public:
    // The worker uses this object's members, so it has to be joined before they go.
    ~PullingVideoRecorder() override { finish(); }

    // Keeps only the pull function. The error and stopped callbacks are not called, so a take
    // using this recorder gets no word of its end from it.
    bool start (void*, const Config& c, PullAudio pull, ErrorCallback, StoppedCallback) override
    {
        worker = std::thread ([this, pull = std::move (pull), channels = 2 * c.numAudioTracks]
                              {
                                  std::vector<float> dest ((size_t) kChunk * (size_t) channels);
                                  int afterStop = 0;
                                  while (afterStop < kPullsAfterStop)
                                  {
                                      pulled += pull (dest.data(), kChunk);
                                      if (stopAsked.load())
                                          ++afterStop;
                                      else
                                          std::this_thread::yield();
                                  }
                                  ended = true; });
        return true;
    }

    // Sets the flag and returns at once, so pulls overlap whatever the processor does next. That
    // overlap is what the restart tests need.
    void stop() override { stopAsked = true; }

    // Joins the worker after its remaining pulls. May be called more than once, and has to be
    // called before start() is used again on the same object, since assigning to a joinable
    // std::thread ends the program.
    void finish()
    {
        stopAsked = true;
        if (worker.joinable())
            worker.join();
    }

    static constexpr int kChunk = 64; // slower than the device, so the pull always has a backlog
    // Enough pulls after the stop for a restart to be under way while they still run.
    static constexpr int kPullsAfterStop = 50000;
    // Frames delivered, as the pull function returned them, not frames asked for.
    std::atomic<juce::int64> pulled { 0 };
    std::atomic<bool> stopAsked { false }, ended { false };

private:
    std::thread worker;
};

/** The audio device: writes blocks of the record tracks while processing is not suspended. */
class RunningDevice
{
public:
    /** A block every blockMs: 1 is far faster than a real device; 10 about a real one's pace. */
    explicit RunningDevice (AudioPluginAudioProcessor& p, int blockMs = 1)
        : thread ([this, &p, blockMs]
                  {
                      const std::vector<float> block (kBlock, 0.25f);
                      std::vector<const float*> channels (VideoTakeAudio::kRingChannels, block.data());
                      while (! done.load())
                      {
                          {
                              // Held for the block only and released before the sleep, so the test
                              // thread can take it to suspend the processor or to keep a block
                              // from falling between two steps.
                              const juce::ScopedLock guard (p.getCallbackLock());
                              if (! p.isSuspended())
                                  ProcessorProbe::videoTake (p).write (channels.data(), (int) channels.size(), kBlock);
                          }
                          std::this_thread::sleep_for (std::chrono::milliseconds (blockMs));
                      } })
    {
    }

    ~RunningDevice()
    {
        done = true;
        thread.join();
    }

private:
    static constexpr int kBlock = 512;
    // Declared before the thread, because the thread starts during construction and reads this
    // flag at once.
    std::atomic<bool> done { false };
    std::thread thread;
};

/** Prepares the processor at a rate, its takes recorded by a pulling recorder that `made` points
    to once made; returns the take's audio, its ring filled. */
VideoTakeAudio& prepareWithPullingRecorder (AudioPluginAudioProcessor& p, double rate, PullingVideoRecorder*& made)
{
    // Holds a reference to the caller's pointer, so that variable has to outlive every start that
    // may make a recorder.
    ProcessorProbe::videoSeams (p).makeVideoRecorder = [&made]
    {
        auto r = std::make_unique<PullingVideoRecorder>();
        made = r.get();
        return r;
    };
    p.prepareToPlay (rate, 512);
    auto& take = ProcessorProbe::videoTake (p);
    take.videoAudioRing.waitUntilFilled();
    return take;
}
} // namespace

// A restart at another rate needs a ring of another size. The take ends at once with its error,
// but the storage may change only after the recorder's last pull has left it, so the replacement
// comes later through the message loop.
TEST_F (VideoTakeTest, ADeviceRestartReplacesTheRingOnlyOnceTheTakesPullHasLetGo)
{
    PullingVideoRecorder* pulling = nullptr;
    auto& take = prepareWithPullingRecorder (*processor, 96000.0, pulling);

    {
        // In a scope of its own, so the device's thread is joined before the test returns and the
        // fixture's processor goes.
        RunningDevice device (*processor);
        ASSERT_TRUE (start());
        ASSERT_NE (pulling, nullptr);
        // Frames have to be flowing, so that the restart meets pulls in progress and not a
        // recorder that has yet to begin.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return pulling->pulled.load() > 8192; }));

        // A smaller ring at the new rate: a pull still reading the old one would run past the new
        // storage, or read the old after it was freed.
        processor->prepareToPlay (44100.0, 512);
        EXPECT_FALSE (processor->takes().videoTakeRunning());
        EXPECT_EQ (takeError(), "Recording stopped mid-take: the audio device came back at 44100 Hz, not the take's 96000 Hz. "
                                "The take keeps what was recorded before that.");
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return take.videoAudioRing.capacity == RecordRing::capacityFor (44100.0, VideoTakeAudio::kRingSeconds); }));
        EXPECT_TRUE (pulling->stopAsked.load());
        // The recorder makes 50000 more pulls after its stop, hence the longer limit.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return pulling->ended.load(); },
                                        20000));
        EXPECT_EQ (take.videoAudioRing.numChannels, VideoTakeAudio::kRingChannels);

        // The next take reads the new ring.
        pulling->finish();
        pulling->pulled = 0;
        pulling->stopAsked = false;
        ASSERT_TRUE (start());
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return pulling->pulled.load() > 4096; }))
            << "the new take got no sound";
        processor->takes().stopVideoTake();
        pulling->finish();
    }
}

// At the same rate the ring still fits, so the take must go on, reading the same storage with no
// frame lost or read twice, although the block size changed.
TEST_F (VideoTakeTest, ADeviceRestartAtTheTakesRateLetsTheTakeGoOnReadingTheSameRing)
{
    PullingVideoRecorder* pulling = nullptr;
    auto& take = prepareWithPullingRecorder (*processor, 48000.0, pulling);

    // 512 frames every 10 ms are at most 51200 a second, close to the take's 48000 Hz.
    RunningDevice device (*processor, 10); // at a real pace: the take keeps up with it
    juce::int64 first = 0;
    {
        // Keeps the device from writing a block between reading the frame count and starting the
        // take; first would otherwise lie before the take's real start. JUCE's lock is re-entrant,
        // so start() may take it again on this thread.
        const juce::ScopedLock guard (processor->getCallbackLock());
        first = take.videoAudioRing.totalFrames.load();
        ASSERT_TRUE (start());
    }
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return pulling->pulled.load() > 8192; }));
    // The address of the ring's samples, compared after the restart to show the storage was not
    // replaced.
    const auto* storage = take.videoAudioRing.channel (0);

    // The server went away and came back at the same rate, with another period.
    processor->releaseResources();
    processor->prepareToPlay (48000.0, 1024);
    // Runs whatever the restart posted, so the checks below see its effect and not just the state
    // before it.
    runPostedMessages();
    EXPECT_TRUE (processor->takes().videoTakeRunning());
    EXPECT_FALSE (processor->takes().videoErrorWaiting());
    EXPECT_FALSE (pulling->stopAsked.load());
    EXPECT_EQ (take.videoAudioRing.channel (0), storage);
    EXPECT_TRUE (log.contains ("Video: the audio device restarted mid-take at the take's 48000 Hz; the take goes on with the device's sound."));

    // The sound goes on from where it was.
    const auto before = pulling->pulled.load();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return pulling->pulled.load() > before + 8192; }));
    processor->takes().stopVideoTake();
    // The worker has to be joined before the totals are compared, since both still grow while it
    // pulls.
    pulling->finish();
    // Every frame from the take's start on was pulled once, in order, none skipped.
    EXPECT_EQ (take.videoReadFrame.load() - first, pulling->pulled.load());
    EXPECT_EQ (log.countContaining ("Video: audio ring overran"), 0);
}

// The test plays the part of a pull caught inside the ring, which makes the timing certain instead
// of leaving it to two threads to meet.
TEST_F (VideoTakeTest, ARestartWaitsForAPullStillInsideTheRingBeforeReplacingIt)
{
    processor->prepareToPlay (96000.0, 512);
    auto& take = ProcessorProbe::videoTake (*processor);
    take.videoAudioRing.waitUntilFilled();
    ASSERT_TRUE (start());
    const int before = take.videoAudioRing.capacity;

    // The take's pull is inside the ring, as it may be when the restart's job runs.
    ASSERT_TRUE (take.enterReader());
    std::atomic<int> capacityWhileInside { 0 };
    // Reads the capacity just before leaving. The entry made on the test's thread is given back on
    // this one, so entering and leaving are not bound to one thread.
    std::thread pull ([&]
                      {
                          juce::Thread::sleep (200);
                          capacityWhileInside = take.videoAudioRing.capacity;
                          take.leaveReader(); });
    processor->prepareToPlay (44100.0, 512);
    // The replacement is a posted job and runs here, on the test's thread, where it has to wait
    // about 200 ms for the reader to leave.
    EXPECT_TRUE (runPostedMessages());
    pull.join();
    EXPECT_EQ (capacityWhileInside.load(), before) << "the storage was replaced under the pull";
    EXPECT_EQ (take.videoAudioRing.capacity, RecordRing::capacityFor (44100.0, VideoTakeAudio::kRingSeconds));
}

// Checks the gate by itself: closing it waits for the reader inside, and a reader that comes while
// it is closed gets false at once instead of waiting.
TEST (VideoTakeAudio, LockingOutReadersWaitsForTheOneInsideAndBarsLaterOnes)
{
    VideoTakeAudio take;
    ASSERT_TRUE (take.enterReader());

    std::atomic<bool> lockedOut { false };
    std::thread restart ([&]
                         {
                             take.lockOutReaders();
                             lockedOut = true; });
    // Gives the other thread time to reach the gate; without the wait the check could pass merely
    // because it had not run yet.
    juce::Thread::sleep (50);
    EXPECT_FALSE (lockedOut.load()) << "the storage would go while a reader is inside";
    take.leaveReader();
    restart.join();
    EXPECT_TRUE (lockedOut.load());

    // The gate stays closed after lockOutReaders returns, until admitReaders opens it. A refused
    // entry is not paired with leaveReader.
    EXPECT_FALSE (take.enterReader());
    take.admitReaders();
    EXPECT_TRUE (take.enterReader());
    take.leaveReader();
}
