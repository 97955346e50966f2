#include "platform/video/LinuxVideoRecorder.h"
#include "SolidPicture.h"
#include "platform/video/VideoPictureHandOff.h"
#include "platform/video/VideoTake.h"
#include "platform/video/VideoTakeTexts.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoSeams.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

struct Ended
{
    juce::File file;
    bool wrote, cap;
};

/** A recorder over a fake window and fake movies, the callbacks' reports kept. */
class RecorderTest : public ::testing::Test
{
protected:
    std::unique_ptr<LinuxVideoRecorder> makeRecorder()
    {
        return std::make_unique<LinuxVideoRecorder> (
            [this] (void* view)
            {
                views.push_back (view);
                return std::make_unique<FakeFrameSource> (window);
            },
            [this]
            {
                auto movie = std::make_shared<FakeMovie>();
                if (prepareMovie != nullptr)
                    prepareMovie (*movie);
                movies.push_back (movie);
                return std::make_unique<FakeMovieWriter> (movie);
            });
    }

    VideoRecorder::Config config() const
    {
        VideoRecorder::Config c;
        c.output = folder.getChildFile ("take.mov");
        c.includeAudio = false;
        return c;
    }

    bool start (const VideoRecorder::Config& c)
    {
        return recorder->start (
            &nativeView, c, pull, [this] (const juce::String& e)
            { errors.add (e); },
            [this] (const juce::File& f, bool wrote, bool cap)
            { ended.push_back ({ f, wrote, cap }); });
    }

    bool waitForEnds (size_t n, int timeoutMs = 5000)
    {
        return pumpMessagesUntil ([this, n]
                                  { return ended.size() >= n; },
                                  timeoutMs);
    }

    bool waitForOpen (size_t movie)
    {
        return pumpMessagesUntil ([this, movie]
                                  {
                                      if (movies.size() <= movie)
                                          return false;
                                      const std::lock_guard<std::mutex> guard (movies[movie]->lock);
                                      return movies[movie]->opened; });
    }

    int nativeView = 0; // stands for the window's native view
    juce::File folder = TestPaths::freshFolder ("video recorder");
    std::shared_ptr<FakeFrameSource::Record> window = std::make_shared<FakeFrameSource::Record>();
    std::function<void (FakeMovie&)> prepareMovie;
    std::vector<std::shared_ptr<FakeMovie>> movies;
    std::vector<void*> views;
    VideoRecorder::PullAudio pull = [] (float*, int)
    { return 0; };
    juce::StringArray errors;
    std::vector<Ended> ended;
    std::unique_ptr<LinuxVideoRecorder> recorder = makeRecorder();
};
} // namespace

TEST_F (RecorderTest, DefaultsFillTheTakeSettings)
{
    struct Case
    {
        const char* name;
        int fps;
        double rate;
        int tracks, titleBar, audioBitrate;
        int wantFps;
        double wantRate;
        juce::StringArray wantTitles;
        int wantBitrate, wantHeight;
    };
    const Case cases[] = {
        { "zeros", 0, 0.0, 0, -5, 0, 60, 48000.0, { "Tonarium T1" }, 256000, 700 },
        { "as given", 30, 44100.0, 2, 28, 128000, 30, 44100.0, { "Tonarium T1", "Tonarium T2" }, 128000, 672 },
        { "negatives", -1, -8.0, -3, 0, -1, 60, 48000.0, { "Tonarium T1" }, 256000, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto cfg = config();
        cfg.includeAudio = true;
        cfg.fps = c.fps;
        cfg.audioSampleRate = c.rate;
        cfg.numAudioTracks = c.tracks;
        cfg.titleBarPoints = c.titleBar;
        cfg.audioBitrateBps = c.audioBitrate;
        const auto index = movies.size();
        ASSERT_TRUE (start (cfg));
        ASSERT_TRUE (waitForOpen (index));

        const auto s = movies[index]->settings;
        EXPECT_EQ (s.fps, c.wantFps);
        EXPECT_EQ (window->fps, c.wantFps);
        EXPECT_EQ (s.sampleRate, c.wantRate);
        EXPECT_EQ (s.audioTracks, c.wantTitles.size());
        EXPECT_EQ (s.trackTitles, c.wantTitles);
        EXPECT_EQ (s.audioBitrateBps, c.wantBitrate);
        EXPECT_EQ (s.height, c.wantHeight);
        EXPECT_EQ (window->height, c.wantHeight);
        EXPECT_EQ (window->area.getHeight(), c.wantHeight);
        EXPECT_EQ (views.back(), &nativeView);
        recorder->stopAndWait();
    }
}

TEST (LinuxVideoRecorder, TheContainerFollowsTheExactExtensionAndAlpha)
{
    struct Case
    {
        const char* file;
        bool alpha;
        MovieWriter::Container container;
    };
    const Case cases[] = {
        { "take.mp4", false, MovieWriter::Container::mpeg4 },
        { "take.MP4", false, MovieWriter::Container::quickTime },
        { "take.mov", false, MovieWriter::Container::quickTime },
        { "take", false, MovieWriter::Container::quickTime },
        { "take.mp4", true, MovieWriter::Container::quickTime },
    };
    for (const auto& c : cases)
    {
        VideoRecorder::Config config;
        config.output = juce::File ("/tmp").getChildFile (c.file);
        config.alphaChannel = c.alpha;
        EXPECT_EQ (LinuxVideoRecorder::containerFor (config), c.container) << c.file << " " << c.alpha;
    }
}

TEST_F (RecorderTest, AStartThatCannotBeginSaysWhyAtOnceAndNeverEnds)
{
    struct Case
    {
        const char* name;
        bool view, hasWindow;
        juce::String startError, error;
    };
    const Case cases[] = {
        { "no view", false, true, {}, {} },
        { "no window", true, false, {}, "No window to capture." },
        { "capture refused", true, true, "Could not reach the window.", "Could not reach the window." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        errors.clear();
        window->hasWindow = c.hasWindow;
        window->startError = c.startError;
        const bool started = recorder->start (
            c.view ? &nativeView : nullptr, config(), pull, [this] (const juce::String& e)
            { errors.add (e); },
            [this] (const juce::File& f, bool w, bool cap)
            { ended.push_back ({ f, w, cap }); });
        EXPECT_FALSE (started);
        EXPECT_EQ (errors.joinIntoString ("|"), c.error); // reported inside start
        ASSERT_TRUE (runPostedMessages());
        EXPECT_TRUE (ended.empty());
        for (const auto& m : movies)
            EXPECT_FALSE (m->opened);
    }
}

TEST_F (RecorderTest, ATakeWritesItsPicturesAndEndsOnceWithItsFile)
{
    const auto cfg = config();
    ASSERT_TRUE (start (cfg));
    ASSERT_TRUE (waitForOpen (0));
    const auto red = solidPicture (juce::Colours::red);
    window->push (red, nowSeconds());
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return movies[0]->framesCopy().size() >= 4; })); // a few slots at 60 fps

    recorder->stop();
    EXPECT_EQ (window->stops, 1);
    ASSERT_TRUE (waitForEnds (1));
    recorder->stop(); // harmless once stopping
    juce::Thread::sleep (50);
    ASSERT_TRUE (runPostedMessages());

    ASSERT_EQ (ended.size(), 1u);
    EXPECT_EQ (ended[0].file, cfg.output);
    EXPECT_TRUE (ended[0].wrote);
    EXPECT_FALSE (ended[0].cap);
    EXPECT_TRUE (errors.isEmpty());
    EXPECT_TRUE (movies[0]->isFinished());
    EXPECT_EQ (movies[0]->finishCalls, 1);

    const auto frames = movies[0]->framesCopy();
    ASSERT_GE (frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ (frames[i].index, (juce::int64) i);
        EXPECT_EQ (frames[i].picture, red);
    }
}

TEST_F (RecorderTest, ATakeWhoseEncoderFellBehindKeepsEverySlotAndEndsWithTheWarningThatCountsTheFramesWithoutTheirPicture)
{
    CapturedLog log;
    const auto cfg = config();
    ASSERT_TRUE (start (cfg));
    ASSERT_TRUE (waitForOpen (0));
    window->push (solidPicture (juce::Colours::red), nowSeconds());
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return movies[0]->framesCopy().size() >= 2; }));

    // The encoder takes no new picture from here on, while the window changes every slot for a
    // second: more slots than may wait for it.
    {
        const std::lock_guard<std::mutex> guard (movies[0]->lock);
        movies[0]->videoReady = false;
    }
    for (int n = 0; n < 60; ++n)
    {
        window->push (solidPicture (juce::Colour ((juce::uint8) n, 0, 255)), nowSeconds());
        juce::Thread::sleep (1000 / LinuxVideoRecorder::kDefaultFps);
    }
    recorder->stop();
    ASSERT_TRUE (waitForEnds (1));

    ASSERT_EQ (ended.size(), 1u);
    EXPECT_TRUE (ended[0].wrote) << "the file is whole and kept";
    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("|");
    const auto stats = log.last();
    const auto standIns = stats.fromFirstOccurrenceOf ("slots repeat a picture (", false, false).upToFirstOccurrenceOf (" IN PLACE OF THEIR OWN", false, false);
    ASSERT_GT (standIns.getIntValue(), 40) << stats;
    EXPECT_EQ (errors[0], VideoTakeTexts::picturesDropped (standIns.getLargeIntValue()));

    // Every slot up to the stop is written, in order: the track covers the take.
    const auto frames = movies[0]->framesCopy();
    EXPECT_GE (frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ (frames[i].index, (juce::int64) i);
}

TEST_F (RecorderTest, ATakeStoppedBeforeItsFirstPictureWroteNothing)
{
    const auto cfg = config();
    ASSERT_TRUE (start (cfg));
    ASSERT_TRUE (waitForOpen (0));
    cfg.output.replaceWithText ("empty movie"); // as a writer leaves it
    recorder->stop();
    ASSERT_TRUE (waitForEnds (1));

    EXPECT_FALSE (ended[0].wrote);
    EXPECT_TRUE (errors.isEmpty());
    EXPECT_EQ (movies[0]->finishCalls, 1); // closed all the same
    EXPECT_FALSE (cfg.output.exists());
}

TEST_F (RecorderTest, AFailureIsReportedOnceBeforeTheEndWithoutAFile)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeMovie&)> prepare;
        juce::String errorStart;
    };
    const Case cases[] = {
        { "open", [] (FakeMovie& m)
          { m.openError = "Could not create the video file."; },
          "Could not create the video file." },
        { "write", [] (FakeMovie& m)
          { m.failFrame = 0; },
          "Writing the video file failed: disk full" },
        { "finish", [] (FakeMovie& m)
          { m.finishFails = true; },
          "Writing the video file failed: trailer not written" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        errors.clear();
        ended.clear();
        window->stops = 0;
        prepareMovie = c.prepare;
        ASSERT_TRUE (start (config()));
        window->push (solidPicture (juce::Colours::red), nowSeconds());
        if (juce::String (c.name) == "finish")
        {
            juce::Thread::sleep (50);
            recorder->stop();
        }
        ASSERT_TRUE (waitForEnds (1));
        ASSERT_TRUE (runPostedMessages());

        ASSERT_EQ (errors.size(), 1);
        EXPECT_TRUE (errors[0].startsWith (c.errorStart)) << errors[0];
        ASSERT_EQ (ended.size(), 1u);
        EXPECT_FALSE (ended[0].wrote);
        EXPECT_EQ (window->stops, 1); // the pictures stop with the take
        {
            // A broken file is closed when the take ends, not at the next take, so its encoders
            // and, once removed, its disk space are free at once.
            const std::lock_guard<std::mutex> guard (movies.back()->lock);
            EXPECT_EQ (movies.back()->finishCalls, juce::String (c.name) == "open" ? 0 : 1);
        }
        recorder->stopAndWait();
    }
}

TEST_F (RecorderTest, TheSizeCapStopsTheTakeWithItsFlag)
{
    for (const juce::int64 cap : { (juce::int64) 1000, (juce::int64) 0 })
    {
        SCOPED_TRACE (cap);
        ended.clear();
        auto cfg = config();
        cfg.maxFileBytes = cap;
        const auto index = movies.size();
        ASSERT_TRUE (start (cfg));
        ASSERT_TRUE (waitForOpen (index));
        window->push (solidPicture (juce::Colours::red), nowSeconds());
        movies[index]->bytes = 999;
        pumpMessagesUntil ([]
                           { return false; },
                           400);
        EXPECT_TRUE (ended.empty());

        movies[index]->bytes = 1000; // exactly the cap
        const bool stopped = waitForEnds (1, 800);
        EXPECT_EQ (stopped, cap > 0);
        if (stopped)
        {
            EXPECT_TRUE (ended[0].wrote);
            EXPECT_TRUE (ended[0].cap);
            EXPECT_TRUE (errors.isEmpty());
        }
        recorder->stopAndWait();
    }
}

TEST_F (RecorderTest, SoundKeepsItsPaceWhilePicturesAreSlowToWrite)
{
    // Each picture takes far longer to write than the engine's sound should wait for its pull.
    constexpr int kSlowWriteMs = 300;
    constexpr double kWorstPullGapMs = Instrumented::kSanitized ? 250.0 : 150.0;
    constexpr double kSampleRate = 48000.0;
    prepareMovie = [] (FakeMovie& m)
    { m.videoWriteMs = kSlowWriteMs; };

    // The engine's side: sound at the device's pace, each pull's time kept.
    std::mutex pullLock;
    std::vector<double> pullMs;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    juce::int64 delivered = 0; // the take's audio thread alone pulls
    pull = [&] (float* dest, int frames)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        {
            const std::lock_guard<std::mutex> guard (pullLock);
            pullMs.push_back (now);
        }
        const auto due = (juce::int64) ((now - startMs) * kSampleRate / 1000.0);
        const int count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, due - delivered);
        std::fill (dest, dest + 2 * count, 0.25f);
        delivered += count;
        return count;
    };

    auto cfg = config();
    cfg.includeAudio = true;
    cfg.fps = 30;
    cfg.audioSampleRate = kSampleRate;
    ASSERT_TRUE (start (cfg));
    ASSERT_TRUE (waitForOpen (0));
    // The window changes every slot: every picture the writer takes is a slow one.
    std::vector<juce::Image> pushed;
    double nextPush = 0.0;
    pumpMessagesUntil ([&]
                       {
                           if (const auto now = nowSeconds(); now >= nextPush)
                           {
                               pushed.push_back (solidPicture (juce::Colour ((juce::uint8) pushed.size(), 0, 255)));
                               window->push (pushed.back(), now);
                               nextPush = now + 1.0 / cfg.fps;
                           }
                           return false; },
                       1200);
    recorder->stop();
    ASSERT_TRUE (waitForEnds (1, 10000));
    EXPECT_TRUE (ended[0].wrote);

    std::vector<double> pulls;
    {
        const std::lock_guard<std::mutex> guard (pullLock);
        pulls = pullMs;
    }
    ASSERT_GT (pulls.size(), 2u);
    // Sound that waited for the pictures would stall once for every slow write (about four in
    // this take); a busy machine may hold the take's audio thread once.
    int longGaps = 0;
    juce::String gaps;
    for (size_t i = 1; i < pulls.size(); ++i)
        if (const auto gapMs = pulls[i] - pulls[i - 1]; gapMs >= kWorstPullGapMs)
        {
            ++longGaps;
            gaps << " " << juce::roundToInt (gapMs) << " ms";
        }
    EXPECT_LE (longGaps, 1) << "the sound waited for the pictures:" << gaps;

    // The sound is whole: its chunks follow one another without a gap up to the stop.
    const auto chunks = movies[0]->chunksCopy();
    ASSERT_FALSE (chunks.empty());
    juce::int64 next = chunks[0].startFrame;
    for (const auto& c : chunks)
    {
        EXPECT_EQ (c.startFrame, next);
        next += (juce::int64) c.samples.size() / 2;
    }
    const double soundSeconds = (double) (next - chunks[0].startFrame) / kSampleRate;
    EXPECT_GT (soundSeconds, 1.0);
    // A loaded machine stretches the take; the new pictures still come at the writer's pace, not
    // the frame rate's (30 a second would be about ten times as many).
    juce::Array<juce::Image> distinct;
    for (const auto& f : movies[0]->framesCopy())
        distinct.addIfNotAlreadyThere (f.picture);
    const double slowWriterPictures = soundSeconds * 1000.0 / kSlowWriteMs + 2.0;
    EXPECT_LT ((double) distinct.size(), slowWriterPictures) << "the pictures were slow, as asked";
}

TEST_F (RecorderTest, EverySoundFrameFromTheFirstPictureToTheStopIsKeptAndThePicturesEndWithIt)
{
    // The engine makes sound at the device's pace, its frames numbered from 1; the take keeps each
    // one from its first picture on, in order, and pads only after the last.
    const double startSeconds = nowSeconds();
    juce::int64 made = 0; // the take's audio thread alone pulls
    pull = [&] (float* dest, int frames)
    {
        const auto due = (juce::int64) ((nowSeconds() - startSeconds) * LinuxVideoRecorder::kDefaultSampleRate);
        const int n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, due - made);
        for (int f = 0; f < n; ++f)
            dest[2 * f] = dest[2 * f + 1] = (float) (made + f + 1);
        made += n;
        return n;
    };
    auto cfg = config();
    cfg.includeAudio = true;
    ASSERT_TRUE (start (cfg));
    ASSERT_TRUE (waitForOpen (0));
    window->push (solidPicture (juce::Colours::red), nowSeconds());
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return movies[0]->framesCopy().size() >= 3; }));
    recorder->stop();
    ASSERT_TRUE (waitForEnds (1));

    const auto chunks = movies[0]->chunksCopy();
    ASSERT_FALSE (chunks.empty());
    std::vector<float> left;
    for (const auto& c : chunks)
    {
        ASSERT_EQ (c.startFrame, (juce::int64) left.size());
        for (size_t i = 0; i < c.samples.size(); i += 2)
            left.push_back (c.samples[i]);
    }
    const auto firstSilent = std::find (left.begin(), left.end(), 0.0f);
    ASSERT_NE (firstSilent, left.begin());
    for (auto it = left.begin() + 1; it != firstSilent; ++it)
        ASSERT_EQ (*it, *(it - 1) + 1.0f) << "a frame missing or moved at " << (it - left.begin());
    EXPECT_EQ (*(firstSilent - 1), (float) made) << "the sound up to the stop";
    EXPECT_TRUE (std::all_of (firstSilent, left.end(), [] (float v)
                              { return v == 0.0f; }));

    // The pictures end with the sound, within a frame; the silence only fills that frame.
    const auto samplesPerFrame = (juce::int64) LinuxVideoRecorder::kDefaultSampleRate / LinuxVideoRecorder::kDefaultFps;
    EXPECT_EQ ((juce::int64) left.size(), (juce::int64) movies[0]->framesCopy().size() * samplesPerFrame);
    EXPECT_LT (left.end() - firstSilent, samplesPerFrame);
}

TEST_F (RecorderTest, ASecondStartWaitsForTheFirstTakesFileAndItsLateEndChangesNothing)
{
    prepareMovie = [] (FakeMovie& m)
    { m.finishGate.reset(); };
    ASSERT_TRUE (start (config()));
    ASSERT_TRUE (waitForOpen (0));
    const auto beforeStop = juce::Time::getMillisecondCounterHiRes();
    recorder->stop(); // the file is still being finished: stop does not wait for it
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - beforeStop, 100.0);
    prepareMovie = nullptr;

    std::thread opener ([movie = movies[0]]
                        {
                            juce::Thread::sleep (300);
                            movie->finishGate.signal(); });
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (start (config()));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - t0;
    opener.join();

    EXPECT_TRUE (movies[0]->isFinished()); // before the second take began
    EXPECT_GE (waited, 250.0);
    ASSERT_TRUE (waitForOpen (1));

    // The first take's end arrives now: it must not stop the second take's pictures.
    ASSERT_TRUE (waitForEnds (1));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (window->stops, 1);
    window->push (solidPicture (juce::Colours::green), nowSeconds());
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return ! movies[1]->framesCopy().empty(); }));
    recorder->stopAndWait();
    EXPECT_TRUE (waitForEnds (2));
}

TEST_F (RecorderTest, TeardownWaitsForTheFileAtMostFiveSecondsAndThenStaysSilent)
{
    prepareMovie = [] (FakeMovie& m)
    { m.finishGate.reset(); };
    ASSERT_TRUE (start (config()));
    ASSERT_TRUE (waitForOpen (0));

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    recorder.reset();
    const auto waited = juce::Time::getMillisecondCounterHiRes() - t0;
    EXPECT_GE (waited, LinuxVideoRecorder::kFinishWaitMs - 50.0);
    EXPECT_LT (waited, LinuxVideoRecorder::kFinishWaitMs + 1500.0);

    // The writer lets go later; the take ends on its own and tells nobody.
    movies[0]->finishGate.signal();
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return movies[0]->isFinished(); }));
    juce::Thread::sleep (50);
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (ended.empty());
}

TEST (VideoPictureHandOff, PicturesWaitInOrderAndPastTheDepthTheOldestIsDroppedAndCounted)
{
    VideoPictureHandOff handOff;
    VideoPictureHandOff::Offer out;
    EXPECT_FALSE (handOff.take (out));

    const auto depth = (int) VideoPictureHandOff::kDepth;
    for (int i = 0; i < depth + 2; ++i)
        handOff.put ({ solidPicture (i % 2 == 0 ? juce::Colours::red : juce::Colours::green), (double) i, 100 * i });
    EXPECT_EQ (handOff.takeReplaced(), 2);
    EXPECT_EQ (handOff.takeReplaced(), 0);
    for (int i = 2; i < depth + 2; ++i)
    {
        ASSERT_TRUE (handOff.take (out));
        EXPECT_EQ (out.seconds, (double) i);
        EXPECT_EQ (out.soundFrame, 100 * i);
    }
    EXPECT_FALSE (handOff.take (out));

    handOff.put ({ solidPicture (juce::Colours::red), 9.0, 900 }); // room again: nothing dropped
    EXPECT_EQ (handOff.takeReplaced(), 0);
}

// A worker held up past the depth loses a picture that shows nothing new before the first picture
// of a chord, which goes where the chord sounds; the one just come stays.
TEST (VideoPictureHandOff, PastTheDepthThePicturesOfNewNotesAreKeptAndTheOldestOtherIsDropped)
{
    VideoPictureHandOff handOff;
    const auto depth = (int) VideoPictureHandOff::kDepth;
    ASSERT_EQ (depth, 4);
    // New notes in pictures 0, 2, 4, 6 and 7; the others show the notes before them.
    for (int i = 0; i < 8; ++i)
        handOff.put ({ solidPicture (juce::Colours::red), (double) i, 100 * i, i % 2 == 0 || i == 7 });
    EXPECT_EQ (handOff.takeReplaced(), 4);

    // 1, 3 and 5 gave way to new notes; at 7 every one waiting showed new notes and the oldest went.
    VideoPictureHandOff::Offer out;
    for (const int kept : { 2, 4, 6, 7 })
    {
        ASSERT_TRUE (handOff.take (out));
        EXPECT_EQ (out.soundFrame, 100 * kept);
    }
    EXPECT_FALSE (handOff.take (out));
}

TEST (VideoTake, TheDiskNoteNamesTheFreeMegabytesBelowTwentyGigabytes)
{
    struct Case
    {
        juce::int64 freeBytes;
        const char* note;
    };
    const Case cases[] = {
        { 5500000000, " \xe2\x80\x94 only 5500 MB free on disk." },
        { 20000999999, " \xe2\x80\x94 only 20000 MB free on disk." },
        { 20001000000, "" },
        { -1, "" }, // unknown
        { 0, " \xe2\x80\x94 only 0 MB free on disk." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VideoTake::diskSpaceNote (c.freeBytes), juce::String (juce::CharPointer_UTF8 (c.note))) << c.freeBytes;
}

TEST (VideoTake, AStillWindowsTakeSleepsBetweenItsSlotsWithOrWithoutASizeCap)
{
    // Every round of the take's loop reads its clock a few times: over two seconds of a still
    // window at 30 fps a loop that sleeps until its next slot or picture reads it some hundreds
    // of times, one that spins millions.
    constexpr int kFps = 30;
    constexpr double kSeconds = 2.0;
    for (const juce::int64 cap : { (juce::int64) 0, (juce::int64) 1000000000 })
    {
        SCOPED_TRACE (cap > 0 ? "capped" : "no cap");
        auto movie = std::make_shared<FakeMovie>();
        VideoTake::Plan plan;
        plan.movie.fps = kFps;
        plan.movie.width = plan.movie.height = 4;
        plan.includeAudio = false;
        plan.cap.maxFileBytes = cap;
        auto reads = std::make_shared<std::atomic<juce::int64>> (0);
        juce::WaitableEvent finished;
        auto take = std::make_shared<VideoTake> (
            plan, std::make_unique<FakeMovieWriter> (movie), [] (float*, int)
            { return 0; },
            VideoTake::Reports { [] (const juce::String&) {}, [&finished] (bool, bool)
                                 { finished.signal(); } },
            [reads]
            {
                ++*reads;
                return juce::Time::getMillisecondCounterHiRes();
            });
        take->begin();

        // The window's one picture again every frame, as the source repeats a window that did not
        // change; counted from past the first size check, where the loop used to stop sleeping.
        const auto picture = solidPicture (juce::Colours::red);
        const double frameMs = 1000.0 / kFps;
        const auto begun = juce::Time::getMillisecondCounterHiRes();
        const auto from = begun + 2.0 * VideoSizeCap::kCheckMs, until = from + kSeconds * 1000.0;
        juce::int64 readsBefore = -1;
        for (auto next = begun; next < until; next += frameMs)
        {
            if (const auto wait = next - juce::Time::getMillisecondCounterHiRes(); wait > 0.0)
                juce::Thread::sleep ((int) std::ceil (wait));
            if (readsBefore < 0 && juce::Time::getMillisecondCounterHiRes() >= from)
                readsBefore = reads->load();
            take->offer (picture, nowSeconds(), -1);
        }
        const auto counted = reads->load() - readsBefore;
        take->requestStop();
        ASSERT_TRUE (take->waitUntilFinished (10000));
        take->release();

        EXPECT_LT (counted, (juce::int64) (20 * kFps * kSeconds)) << "reads of the clock in " << kSeconds << " s";
        EXPECT_GT (movie->framesCopy().size(), (size_t) kFps) << "the take wrote its slots";
    }
}
