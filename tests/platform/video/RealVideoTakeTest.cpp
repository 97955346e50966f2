// Whole takes of a window on the virtual display, through the recorder the application gets:
// real pictures, real encoders, files checked by ffprobe and ffmpeg.
#include "platform/VideoRecorder.h"
#include "platform/video/VideoTakeTexts.h"

#include "support/BusyCores.h"
#include "support/MovieProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kTakeRate = 48000.0;

/** Repaints itself whole at the display's rate, as an animation does, and changes with every
    paint; with noise on, hard to compress, so files grow fast. */
class Animated final : public juce::Component,
                       private juce::Timer
{
public:
    Animated (bool opaque, bool noisy)
        : noise (noisy)
    {
        setOpaque (opaque);
        setBounds (40, 40, 320, 180);
        addToDesktop (0);
        setVisible (true);
        startTimerHz (60);
    }

    void timerCallback() override { repaint(); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        const auto left = getLocalBounds().removeFromLeft (getWidth() / 2);
        g.setColour (juce::Colours::red);
        g.fillRect (left);
        if (isOpaque())
        {
            g.setColour (juce::Colours::darkblue);
            g.fillRect (getLocalBounds().withLeft (left.getRight()));
        }
        g.setColour (juce::Colours::white);
        g.fillRect ((paints * 7) % getWidth(), 10, 8, 8); // a moving square
        if (noise)
            for (int i = 0; i < 400; ++i)
            {
                g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
                g.fillRect (random.nextInt (getWidth()), random.nextInt (getHeight()), 6, 6);
            }
    }

    int paints = 0;

private:
    bool noise;
    juce::Random random { 5 };
};

/** The engine's side of a take: audio at the device's pace, a tone per track. */
struct PacedTone
{
    explicit PacedTone (int tracks)
        : channels (2 * tracks)
    {
    }

    VideoRecorder::PullAudio pull()
    {
        return [this] (float* dest, int frames)
        {
            const auto nowMs = juce::Time::getMillisecondCounterHiRes();
            if (lastPullMs > 0.0)
                worstPullGapMs = juce::jmax (worstPullGapMs, nowMs - lastPullMs);
            lastPullMs = nowMs;
            pulled = true;
            const auto due = (juce::int64) ((nowMs - startMs) * kTakeRate / 1000.0);
            const int count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, due - delivered);
            for (int f = 0; f < count; ++f)
                for (int c = 0; c < channels; ++c)
                    dest[f * channels + c] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (330.0 + 110.0 * c) * (double) (delivered + f) / kTakeRate);
            delivered += count;
            return count;
        };
    }

    const int channels;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    juce::int64 delivered = 0; // the recorder's audio thread alone pulls
    double lastPullMs = 0.0, worstPullGapMs = 0.0;
    std::atomic<bool> pulled { false }; // the first picture came and the sound was aligned
};

struct Ending
{
    juce::StringArray errors;
    // Pictures left out because the encoder was starved: the test cannot rule out a machine busier
    // than its own load, and the movie must come out whole and in step either way.
    juce::StringArray dropped;
    int stops = 0;
    bool wrote = false, capped = false;
};

class RealVideoTakeTest : public ::testing::Test
{
protected:
    VideoRecorder::Config config (const juce::String& name, int fps, int tracks) const
    {
        VideoRecorder::Config c;
        c.output = folder.getChildFile (name);
        c.fps = fps;
        c.numAudioTracks = tracks;
        c.audioSampleRate = kTakeRate;
        return c;
    }

    /** Starts a take of the window, lets it run for seconds from its first picture (or until it
        ends by itself), stops it and waits for its end. */
    bool record (juce::Component& window, const VideoRecorder::Config& c, double seconds)
    {
        if (! begin (window, c))
            return false;
        pumpMessagesUntil ([this]
                           { return ending.stops > 0; },
                           (int) (seconds * 1000));
        return end();
    }

    /** Starts a take of the window and waits for its first picture (or its end). */
    bool begin (juce::Component& window, const VideoRecorder::Config& c)
    {
        tone = std::make_unique<PacedTone> (c.numAudioTracks);
        if (! recorder->start (
                window.getPeer()->getNativeHandle(), c, tone->pull(), [this] (const juce::String& e)
                { (e.startsWith (VideoTakeTexts::picturesDroppedLead) ? ending.dropped : ending.errors).add (e); },
                [this] (const juce::File&, bool wrote, bool capped)
                {
                    ++ending.stops;
                    ending.wrote = wrote;
                    ending.capped = capped;
                }))
            return false;
        // Opening the encoders takes a while on a loaded or instrumented machine.
        return pumpMessagesUntil ([this]
                                  { return tone->pulled.load() || ending.stops > 0; },
                                  20000);
    }

    /** Stops the take and waits for its end. */
    bool end()
    {
        recorder->stop();
        return pumpMessagesUntil ([this]
                                  { return ending.stops > 0; },
                                  10000);
    }

    juce::File folder = TestPaths::freshFolder ("real video takes");
    std::unique_ptr<VideoRecorder> recorder = VideoRecorder::create();
    std::unique_ptr<PacedTone> tone;
    Ending ending;
};
} // namespace

TEST_F (RealVideoTakeTest, ATakeHasConstantRateVideoAndTitledTracksAsLongAsItsAudio)
{
    struct Case
    {
        const char* name;
        int fps, tracks;
        int busyThreadsPerCore; // other programs competing for every core
    };
    const Case cases[] { { "take.mp4", 60, 2, 0 }, { "take.mov", 30, 1, 0 }, { "loaded.mov", 30, 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ending = {};
        Animated window (true, false);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return window.isShowing(); }));
        ASSERT_NE (recorder, nullptr);
        {
            const BusyCores load (c.busyThreadsPerCore * BusyCores::cores(), BusyCores::Priority::equal);
            ASSERT_TRUE (record (window, config (c.name, c.fps, c.tracks), 2.5));
        }
        EXPECT_TRUE (ending.errors.isEmpty()) << ending.errors.joinIntoString ("|");
        if (! ending.dropped.isEmpty())
            std::printf ("%s: %s\n", c.name, ending.dropped.joinIntoString ("|").toRawUTF8());
        ASSERT_TRUE (ending.wrote);
        EXPECT_FALSE (ending.capped);

        const auto file = folder.getChildFile (c.name);
        const auto probe = MovieProbe::of (file);
        const auto* video = probe.video();
        ASSERT_NE (video, nullptr);
        EXPECT_EQ (video->codec, "h264");
        EXPECT_EQ (video->frameRate, juce::String (c.fps) + "/1");
        const auto audio = probe.audio();
        ASSERT_EQ ((int) audio.size(), c.tracks);
        for (size_t t = 0; t < audio.size(); ++t)
        {
            EXPECT_EQ (audio[t].title, "Tonarium T" + juce::String ((int) t + 1));
            EXPECT_NEAR (audio[t].endSeconds(), video->endSeconds(), 1.0 / c.fps);
            std::printf ("%s T%d: audio ends %+.1f ms after video; worst gap between pulls %.1f ms\n", c.name, (int) t + 1, (audio[t].endSeconds() - video->endSeconds()) * 1000.0, tone->worstPullGapMs);
        }
        // The video ends where the audio ends: ceil(duration x fps) frames.
        const auto audioSeconds = (double) audio[0].endTicks() / kTakeRate;
        EXPECT_GT (audioSeconds, 1.5);
        EXPECT_EQ (video->frames, (juce::int64) std::ceil (audioSeconds * c.fps - 1.0e-6));
        EXPECT_TRUE (MovieProbe::playsThrough (file));
    }
}

namespace
{
/** A window of a still panel and a box whose colour the test sets, each counting what it paints into a take. */
class PanelAndBox final : public juce::Component
{
public:
    PanelAndBox()
    {
        setOpaque (true);
        setBounds (40, 40, 320, 180);
        panel.setBounds (0, 0, 160, 180);
        box.setBounds (200, 60, 80, 60);
        addAndMakeVisible (panel);
        addAndMakeVisible (box);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkblue); }

    struct Part final : juce::Component
    {
        explicit Part (juce::Colour c)
            : colour (c)
        {
            setOpaque (true);
        }
        void paint (juce::Graphics& g) override
        {
            // The take's pictures are half the window's size; the screen, which other windows
            // on a shared display may uncover at any time, is painted at full size.
            if (g.getInternalContext().getPhysicalPixelScaleFactor() < 0.75f)
                ++paints;
            g.fillAll (colour);
        }
        juce::Colour colour;
        int paints = 0; // into the take's pictures
    };

    Part panel { juce::Colours::orange }, box { juce::Colours::red };
};

/** Whether an RGBA pixel is near a colour, as a lossy codec gives it back. */
bool near (const juce::MemoryBlock& rgba, int width, int x, int y, juce::Colour c)
{
    const auto* p = static_cast<const juce::uint8*> (rgba.getData()) + ((size_t) y * (size_t) width + (size_t) x) * 4;
    return std::abs (p[0] - c.getRed()) < 40 && std::abs (p[1] - c.getGreen()) < 40 && std::abs (p[2] - c.getBlue()) < 40;
}
} // namespace

TEST_F (RealVideoTakeTest, AStillWindowIsNotPaintedAgainAndOnlyAChangedBoxIsPaintedIntoTheMovie)
{
    PanelAndBox window;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing(); }));
    auto c = config ("still.mp4", 30, 1);
    c.maxShortSidePx = 90; // 160 x 90 pictures
    ASSERT_TRUE (begin (window, c));

    // Nothing changes for a second: the take goes on with the picture it has.
    const int panelPaints = window.panel.paints;
    pumpMessagesUntil ([this]
                       { return ending.stops > 0; },
                       1000);
    EXPECT_EQ (window.panel.paints, panelPaints) << "a still window was painted again";

    // The box changes eight times: each picture is painted about the box, and the panel only
    // into each of the few kept pictures once, as they are painted whole at first.
    const juce::Colour colours[] { juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta, juce::Colours::white, juce::Colours::lime, juce::Colours::pink, juce::Colours::grey, juce::Colours::green };
    for (const auto colour : colours)
    {
        window.box.colour = colour;
        window.box.repaint();
        pumpMessagesUntil ([this]
                           { return ending.stops > 0; },
                           150);
    }
    pumpMessagesUntil ([this]
                       { return ending.stops > 0; },
                       500);
    EXPECT_LE (window.panel.paints - panelPaints, 3);
    ASSERT_TRUE (end());
    ASSERT_TRUE (ending.wrote) << ending.errors.joinIntoString ("|");

    // The movie's last picture shows the box's last colour beside the panel.
    const auto probe = MovieProbe::of (c.output);
    ASSERT_NE (probe.video(), nullptr);
    const auto rgba = MovieProbe::rgbaFrame (c.output, (int) probe.video()->frames - 1);
    ASSERT_EQ (rgba.getSize(), (size_t) (160 * 90 * 4));
    EXPECT_TRUE (near (rgba, 160, 120, 45, juce::Colours::green));
    EXPECT_TRUE (near (rgba, 160, 40, 45, juce::Colours::orange));
    EXPECT_TRUE (near (rgba, 160, 90, 10, juce::Colours::darkblue));
}

TEST_F (RealVideoTakeTest, AnAlphaTakeDecodesWithItsAlphaChannel)
{
    Animated window (false, false);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing(); }));
    auto c = config ("alpha.mov", 30, 1);
    c.alphaChannel = true;
    ASSERT_TRUE (record (window, c, 1.0));
    ASSERT_TRUE (ending.wrote) << ending.errors.joinIntoString ("|");

    const auto file = folder.getChildFile ("alpha.mov");
    const auto probe = MovieProbe::of (file);
    const auto* video = probe.video();
    ASSERT_NE (video, nullptr);
    EXPECT_EQ (video->codec, "prores");
    EXPECT_TRUE (video->pixelFormat.startsWith ("yuva")) << video->pixelFormat;

    const auto rgba = MovieProbe::rgbaFrame (file, 3);
    const int width = 320, height = 180;
    ASSERT_EQ (rgba.getSize(), (size_t) (width * height * 4));
    const auto alphaAt = [&] (int x, int y)
    { return (int) static_cast<const juce::uint8*> (rgba.getData())[((size_t) y * width + (size_t) x) * 4 + 3]; };
    EXPECT_EQ (alphaAt (width / 4, height / 2), 255);
    EXPECT_EQ (alphaAt (width * 3 / 4, height / 2), 0);
}

TEST_F (RealVideoTakeTest, TheSizeCapEndsATakeWithACompletePlayableFile)
{
    Animated window (true, true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing(); }));
    constexpr juce::int64 kCap = 400000;
    auto c = config ("capped.mp4", 30, 1);
    c.maxFileBytes = kCap;
    c.videoBitrateBps = 8000000;
    ASSERT_TRUE (record (window, c, 20.0));
    EXPECT_TRUE (ending.capped) << "the take ran out its time instead";
    EXPECT_TRUE (ending.wrote);
    EXPECT_TRUE (ending.errors.isEmpty()) << ending.errors.joinIntoString ("|");

    const auto file = folder.getChildFile ("capped.mp4");
    EXPECT_GE (file.getSize(), kCap);
    const auto probe = MovieProbe::of (file);
    ASSERT_NE (probe.video(), nullptr);
    EXPECT_GT (probe.video()->frames, 0);
    EXPECT_TRUE (MovieProbe::playsThrough (file));
}

TEST_F (RealVideoTakeTest, AFileSizeLimitEndsATakeWithItsReasonAndAPlayableFileNotCalledSaved)
{
    Animated window (true, true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing(); }));
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 300000;
    setrlimit (RLIMIT_FSIZE, &limit);
    auto c = config ("limited.mp4", 30, 1);
    c.videoBitrateBps = 8000000;
    const bool recorded = record (window, c, 20.0);
    setrlimit (RLIMIT_FSIZE, &saved);

    ASSERT_TRUE (recorded);
    ASSERT_EQ (ending.errors.size(), 1);
    EXPECT_TRUE (ending.errors[0].startsWith ("Writing the video file failed: File too large")) << ending.errors[0];
    const auto file = folder.getChildFile ("limited.mp4");
    EXPECT_TRUE (ending.errors[0].endsWith (" The unfinished movie is kept in " + file.getFullPathName() + ".")) << ending.errors[0];
    EXPECT_FALSE (ending.wrote) << "a broken take is never announced as saved";
    EXPECT_EQ (ending.stops, 1);

    // What was recorded plays: the take stopped short of the limit, with room for the index.
    EXPECT_LE (file.getSize(), 300000);
    const auto probe = MovieProbe::of (file);
    ASSERT_NE (probe.video(), nullptr);
    EXPECT_GT (probe.video()->frames, 0);
    EXPECT_GT (probe.video()->seconds, 0.0);
    EXPECT_TRUE (MovieProbe::playsThrough (file));
    EXPECT_FALSE (file.getSiblingFile (".limited.mp4.reserve").exists());

    // With the broken file gone the next take starts and is written whole.
    ASSERT_TRUE (file.deleteFile());
    ending = {};
    ASSERT_TRUE (record (window, config ("after.mp4", 30, 1), 1.0));
    EXPECT_TRUE (ending.wrote);
    EXPECT_TRUE (ending.errors.isEmpty()) << ending.errors.joinIntoString ("|");
}

TEST_F (RealVideoTakeTest, AFullDiskEndsATakeWithItsReasonAPlayableFileAndRoomForTheNext)
{
    // A small disk of its own: a memory file system mounted for the test (it needs root, as the
    // test machines run it).
    const auto disk = folder.getChildFile ("small disk");
    ASSERT_TRUE (disk.createDirectory());
    const auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess p;
        if (! p.start (command))
            return false;
        p.readAllProcessOutput();
        p.waitForProcessToFinish (10000);
        return p.getExitCode() == 0;
    };
    if (! run ({ "mount", "-t", "tmpfs", "-o", "size=20m", "tmpfs", disk.getFullPathName() }))
        GTEST_SKIP() << "no memory file system could be mounted here (not root)";
    const struct Unmount
    {
        std::function<void()> f;
        ~Unmount() { f(); }
    } unmount { [&]
                { run ({ "umount", "-l", disk.getFullPathName() }); } };

    Animated window (true, true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing(); }));
    auto c = config ("full.mp4", 30, 1);
    c.output = disk.getChildFile ("full.mp4");
    c.videoBitrateBps = 8000000;
    ASSERT_TRUE (record (window, c, 30.0));

    ASSERT_EQ (ending.errors.size(), 1);
    EXPECT_TRUE (ending.errors[0].startsWith ("Writing the video file failed: No space left on device")) << ending.errors[0];
    EXPECT_TRUE (ending.errors[0].endsWith (" The unfinished movie is kept in " + c.output.getFullPathName() + ".")) << ending.errors[0];
    EXPECT_FALSE (ending.wrote) << "a broken take is never announced as saved";
    const auto probe = MovieProbe::of (c.output);
    ASSERT_NE (probe.video(), nullptr);
    EXPECT_GT (probe.video()->frames, 0);
    EXPECT_GT (probe.video()->seconds, 0.0);
    EXPECT_TRUE (MovieProbe::playsThrough (c.output));
    EXPECT_FALSE (disk.getChildFile (".full.mp4.reserve").exists()) << "the reserve went back to the disk";

    ASSERT_TRUE (c.output.deleteFile());
    ending = {};
    auto next = config ("next.mp4", 30, 1);
    next.output = disk.getChildFile ("next.mp4");
    ASSERT_TRUE (record (window, next, 1.0));
    EXPECT_TRUE (ending.wrote);
    EXPECT_TRUE (ending.errors.isEmpty()) << ending.errors.joinIntoString ("|");
    EXPECT_TRUE (MovieProbe::playsThrough (next.output));
}
