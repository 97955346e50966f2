/*
 * Runs the PipeWire live output against a private daemon that the fixture starts for each of its
 * tests, with real consumers linked to the streams. Pictures come either from a window painting a
 * known canvas or from the test, which replaces the frame source and offers them itself where
 * timing or number matters. The usual order is to start the output, connect consumers by stream
 * name, wait for frames and compare pixels or counters. Tests pump messages while they wait for
 * the output's state to change. The format check at the end needs neither daemon nor window.
 */
#include "platform/PipeWireLiveOutput.h"

#include "base/TonariumLog.h"
#include "platform/video/VideoTakeSeams.h"
#include "support/AllocationCounter.h"
#include "support/CapturedLog.h"
#include "support/Instrumented.h"
#include "support/PipeWireConsumer.h"
#include "support/PrivatePipeWire.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include "platform/PipeWireMacros.h"
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

TONARIUM_PIPEWIRE_MACROS_BEGIN

namespace
{
// The known canvas: a red bar where a title bar would be, then a solid green block, a glow of
// 50 % alpha, and on the right nothing drawn at all.
constexpr juce::uint32 kBar = 0xffff0000, kSolid = 0xff20a040, kGlowStraight = 0x80ff8000;
// The width splits into thirds of 80 points, and without the bar 120 of the 140 points of height
// remain. Both sides stay even, so the picture loses no column or row.
constexpr int kBarPoints = 20, kWidth = 240, kHeight = 140;

// A window of flat colour blocks, so that a test can tell from a single pixel whether crop, size
// and alpha are right.
class LiveCanvas final : public juce::Component,
                         private juce::Timer
{
public:
    LiveCanvas()
    {
        // Only a component that is not opaque may leave pixels unpainted, and the right third
        // relies on that for its alpha of 0.
        setOpaque (false);
        setBounds (40, 40, kWidth, kHeight);
        // As the application's window does while anything moves: the snapshot paints and offers
        // only a window that changed.
        startTimer (16);
    }

    // Timers fire on the message thread, so the canvas changes only while messages are being
    // handled.
    void timerCallback() override { repaint(); }

    void paint (juce::Graphics& g) override
    {
        // Taken from the current width, so the blocks follow a resize: at 300 wide each third is
        // 100.
        const int third = getWidth() / 3;
        g.setColour (juce::Colour (kBar));
        g.fillRect (0, 0, getWidth(), kBarPoints);
        g.setColour (juce::Colour (kSolid));
        g.fillRect (0, kBarPoints, third, getHeight() - kBarPoints);
        // The image stores colour multiplied by alpha, so 0x80ff8000 is kept as about 0x80804000.
        // The straight stream has to divide that back, and the rounding on the way is why this
        // colour is compared with a tolerance.
        g.setColour (juce::Colour (kGlowStraight));
        g.fillRect (third, kBarPoints, third, getHeight() - kBarPoints);
    }
};

// Returns a signed int so that two channels can be subtracted without wrapping round.
int channel (juce::uint32 pixel, int shift) { return (int) ((pixel >> shift) & 0xffu); }

/** Each channel of a pixel within tolerance of the expected one. */
::testing::AssertionResult near (juce::uint32 got, juce::uint32 want, int tolerance)
{
    // Alpha is compared like the colours, and the first channel out of range decides. A tolerance
    // of 0 asks for the exact pixel.
    for (const int shift : { 0, 8, 16, 24 })
        if (std::abs (channel (got, shift) - channel (want, shift)) > tolerance)
            return ::testing::AssertionFailure() << "got 0x" << juce::String::toHexString ((juce::int64) got) << " want 0x"
                                                 << juce::String::toHexString ((juce::int64) want) << " within " << tolerance;
    return ::testing::AssertionSuccess();
}

juce::uint32 premultiplied (juce::uint32 straight)
{
    // Adding 127 before dividing by 255 rounds to nearest. For 0x80ff8000, alpha 128 turns red 255
    // into 128 and green 128 into 64, which gives 0x80804000.
    const int a = channel (straight, 24);
    const auto scaled = [a, straight] (int shift)
    { return (juce::uint32) ((channel (straight, shift) * a + 127) / 255) << shift; };
    return scaled (0) | scaled (8) | scaled (16) | ((juce::uint32) a << 24);
}

/** A snapshot the test drives itself: a fixed geometry, and pictures offered by hand. */
struct HandFrames final : VideoFrameSource
{
    // Reports whatever shape holds and cannot fail; a test sets another window size by changing
    // shape before it starts the output.
    bool geometry (Geometry& out) override
    {
        out = shape;
        return true;
    }
    // Records the request and drops the callback, so this source delivers nothing by itself:
    // pictures arrive only when a test calls offer on the output. The recorded area and size let
    // tests check what would have been painted.
    bool start (juce::Rectangle<int> areaPoints, int w, int h, int, bool, PictureCallback, juce::String&) override
    {
        area = areaPoints;
        size = { w, h };
        ++starts;
        painting = true;
        return true;
    }
    // Leaves starts as it was, so a test can tell a source that merely stopped from one that was
    // started again.
    void stop() override { painting = false; }
    Geometry shape { 256, 144, 1.0 };
    juce::Rectangle<int> area;
    juce::Point<int> size;
    int starts = 0;
    bool painting = false;
};

/** Pixels whose reading stops at a gate: the stream thread, copying them into a buffer, waits
    there inside its frame until the test opens it. */
class GatedPixels final : public juce::ImagePixelData
{
public:
    // The base class describes the size and format, while the pixels live in a cleared software
    // image of the same size.
    GatedPixels (int w, int h)
        : juce::ImagePixelData (juce::Image::ARGB, w, h)
        , backing (juce::Image::ARGB, w, h, true, juce::SoftwareImageType())
    {
    }

    // This and clone go straight to the backing image and never wait; the gate stands only in
    // initialiseBitmapData.
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return backing.getPixelData()->createLowLevelContext(); }
    juce::ImagePixelData::Ptr clone() override { return backing.getPixelData()->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Signals before it waits, so once a test has seen entered, the reading thread is known to
        // be inside the frame and stays there until open is signalled.
        entered.signal();
        open.wait();
        backing.getPixelData()->initialiseBitmapData (data, x, y, mode);
    }

    // Both are manual-reset events: once signalled they stay so. After the gate has opened, later
    // reads pass without stopping.
    juce::WaitableEvent entered { true }, open { true };

private:
    juce::Image backing;
};

class PipeWireLiveOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        // The daemon must start here (as root too): a live output test never skips.
        ASSERT_TRUE (daemon.start (error)) << error;
    }

    // Must run before view(), because addToDesktop creates the native peer. It returns once the
    // window is showing, since the desktop may take a while to map it.
    void show()
    {
        canvas.addToDesktop (0);
        canvas.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return canvas.isShowing(); },
                                        30000));
    }

    // Dereferences the peer, so the canvas must be on the desktop. Ask again after anything that
    // rebuilds the peer, because the handle changes with it.
    void* view() { return canvas.getPeer()->getNativeHandle(); }

    /** Shows the canvas, publishes it with straight alpha and links the consumer, which has two
        frames when this returns. */
    void publishStraightTo (PipeWireConsumer& consumer)
    {
        // A failed ASSERT leaves only the helper it stands in, so callers wrap this one in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        show();
        ASSERT_TRUE (startOutput (LiveOutput::straightAlpha));
        juce::String error;
        ASSERT_TRUE (consumer.connect (error)) << error;
        ASSERT_TRUE (consumer.waitForFrames (2, 10000));
    }

    // Crops the bar unless told otherwise, which makes the solid block the top row of the picture.
    // It returns the result because ASSERT cannot be used in a function with a return value;
    // callers assert on it.
    bool startOutput (LiveOutput::AlphaMode mode, int cropTop = kBarPoints)
    {
        juce::String error;
        const bool ok = output.start (view(), cropTop, "Tonarium", mode, error);
        EXPECT_TRUE (ok) << error;
        return ok;
    }

    /** The next start takes its pictures from the test's hands, not from a window: the source,
        which that start's output owns. */
    HandFrames* framesByHand()
    {
        auto* hand = new HandFrames();
        // The factory wraps the same raw pointer whenever it runs, so it is good for one start:
        // call framesByHand() again before the next. The returned pointer may be used only while
        // the output keeps that source.
        output.makeFrameSource = [hand] (void*) -> std::unique_ptr<VideoFrameSource>
        { return std::unique_ptr<VideoFrameSource> (hand); };
        return hand;
    }

    /** Starts on a stand-in view, uncropped: for a source from framesByHand(). */
    bool startByHand (LiveOutput::AlphaMode mode, juce::String& error)
    {
        // The address is there only because a null view is refused; the factory from
        // framesByHand() ignores it.
        return output.start (&anyView, 0, "Tonarium", mode, error);
    }

    static void savePng (const PipeWireConsumer::Frame& frame, const juce::String& name)
    {
        juce::Image picture (juce::Image::ARGB, frame.width, frame.height, true);
        // The colour is stored as if its alpha were straight, so a premultiplied frame looks
        // darker in its file than on the canvas.
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                picture.setPixelAt (x, y, juce::Colour (frame.pixel (x, y)));
        auto out = TestPaths::buildFolder().getChildFile ("test-output/platform/" + name);
        out.getParentDirectory().createDirectory();
        // FileOutputStream continues at the end of an existing file, so without this a second run
        // would append its picture to the old one.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }

    // Members are destroyed in reverse order, so the output goes before the canvas it reads and
    // the daemon it talks to. Keep these three in this order.
    PrivatePipeWire daemon;
    LiveCanvas canvas;
    PipeWireLiveOutput output;
    int anyView = 0; // stands for the native view of a source from framesByHand()
    // Runs as a member initialiser because SetUp would be too late: by then the captured log below
    // has been constructed.
    bool logOpen = []
    {
        TonariumLog::initialise(); // before the captured log takes the logger's place
        return true;
    }();
    CapturedLog log;
};
} // namespace

TEST_F (PipeWireLiveOutputTest, BothStreamsCarryTheCanvasWithItsAlphaAndReportTheirClients)
{
    show();
    ASSERT_TRUE (startOutput (LiveOutput::bothAlphaModes));
    EXPECT_TRUE (output.isRunning());
    // Publishing completes some time after start returns, so the test waits for it. No consumer
    // exists yet, which makes the check for no clients below certain.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return output.isPublished(); }));
    EXPECT_FALSE (output.hasClients());

    PipeWireConsumer straight ("Tonarium"), premul ("Tonarium Premultiplied");
    juce::String error;
    ASSERT_TRUE (straight.connect (error)) << error;
    ASSERT_TRUE (premul.connect (error)) << error;
    ASSERT_TRUE (straight.waitForFrames (3, 10000));
    ASSERT_TRUE (premul.waitForFrames (3, 10000));
    EXPECT_TRUE (output.hasClients());

    const auto a = straight.lastFrame(), b = premul.lastFrame();
    // The expected picture is 240 x 120 with thirds of 80, the bar having been cut off.
    const int w = kWidth, h = kHeight - kBarPoints, third = kWidth / 3;
    for (const auto* frame : { &a, &b })
    {
        ASSERT_EQ (frame->width, w);
        ASSERT_EQ (frame->height, h);
    }
    savePng (a, "live-output-straight.png");
    savePng (b, "live-output-premultiplied.png");

    struct Probe
    {
        int x, y;
        juce::uint32 straight, premultiplied;
        int tolerance;
    };
    // The points are (2, 0), (40, 60), (120, 60) and (237, 117). The tolerance applies to the
    // straight stream; the premultiplied one is always allowed 1. An opaque colour is the same in
    // both.
    const Probe probes[] {
        { 2, 0, kSolid, kSolid, 0 },                                                   // the top row is content: the bar is cropped
        { third / 2, h / 2, kSolid, kSolid, 0 },                                       // solid colour
        { third + third / 2, h / 2, kGlowStraight, premultiplied (kGlowStraight), 2 }, // glow: colour divided back
        { w - 3, h - 3, 0, 0, 0 },                                                     // nothing drawn: alpha 0, black
    };
    for (const auto& p : probes)
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        EXPECT_TRUE (near (a.pixel (p.x, p.y), p.straight, p.tolerance));
        EXPECT_TRUE (near (b.pixel (p.x, p.y), p.premultiplied, 1));
    }
    EXPECT_EQ (straight.malformedFrames(), 0);

    straight.disconnect();
    premul.disconnect();
    // The output learns of the departures later, so this waits instead of checking once.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return ! output.hasClients(); }));
    output.stop();
    EXPECT_FALSE (output.isRunning());
}

TEST_F (PipeWireLiveOutputTest, EachModePublishesOnlyItsOwnStreams)
{
    show();
    struct Case
    {
        LiveOutput::AlphaMode mode;
        bool straight, premultiplied;
    };
    // Both passes use the same output, so this also shows that it can start in another mode after
    // a stop.
    for (const auto& c : { Case { LiveOutput::straightAlpha, true, false }, Case { LiveOutput::premultipliedAlpha, false, true } })
    {
        SCOPED_TRACE ((int) c.mode);
        ASSERT_TRUE (startOutput (c.mode));
        PipeWireConsumer straight ("Tonarium"), premul ("Tonarium Premultiplied");
        juce::String error;
        // For the stream this mode leaves out, connect has to fail, so each result is compared
        // with the case instead of being required to succeed.
        EXPECT_EQ (straight.connect (error, 1000), c.straight) << error;
        EXPECT_EQ (premul.connect (error, 1000), c.premultiplied) << error;
        auto& linked = c.straight ? straight : premul;
        ASSERT_TRUE (linked.waitForFrames (2, 10000));
        // The premultiplied stream's glow is as painted; the straight one's divided back.
        const auto frame = linked.lastFrame();
        // Column 120 lies in the glow, which covers 80 to 159, and row 40 counts from below the
        // cropped bar.
        const auto glow = frame.pixel (kWidth / 2, 40);
        EXPECT_TRUE (near (glow, c.straight ? kGlowStraight : premultiplied (kGlowStraight), 2));
        output.stop();
    }
}

TEST_F (PipeWireLiveOutputTest, AResizeRenegotiatesTheSizeAndTheCropFollows)
{
    PipeWireConsumer consumer ("Tonarium");
    ASSERT_NO_FATAL_FAILURE (publishStraightTo (consumer));
    juce::String error;
    EXPECT_EQ (consumer.formatSize(), juce::Point<int> (kWidth, kHeight - kBarPoints));
    EXPECT_EQ (output.pictureSize(), consumer.formatSize());

    canvas.setSize (300, 200);
    // The test reports the new size itself. The picture becomes 300 x 180, which is the height of
    // 200 less the bar.
    output.updateGeometry (view(), kBarPoints);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return consumer.formatSize() == juce::Point<int> (300, 180); },
                                    10000))
        << consumer.formatSize().toString();
    ASSERT_TRUE (consumer.waitForFrames (2, 10000));
    auto frame = consumer.lastFrame();
    EXPECT_EQ (frame.width, 300);
    EXPECT_EQ (frame.height, 180);
    EXPECT_EQ (frame.pixel (2, 0), kSolid);

    // Without the crop the bar is the top of the picture again.
    output.updateGeometry (view(), 0);
    // A changed crop alone also renegotiates: the window is still 300 x 200, but all of it is now
    // sent.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return consumer.formatSize() == juce::Point<int> (300, 200); },
                                    10000));
    ASSERT_TRUE (consumer.waitForFrames (2, 10000));
    frame = consumer.lastFrame();
    EXPECT_EQ (frame.height, 200);
    EXPECT_EQ (frame.pixel (2, 0), kBar);
    EXPECT_EQ (frame.pixel (2, kBarPoints + 2), kSolid);
}

TEST_F (PipeWireLiveOutputTest, AWindowRebuiltUnderTheSessionIsFollowedThroughTheSameStream)
{
    PipeWireConsumer consumer ("Tonarium");
    ASSERT_NO_FATAL_FAILURE (publishStraightTo (consumer));
    // Kept only to compare with the new handle; the peer behind it is gone after the rebuild, so
    // it must not be given to the output.
    void* const before = view();

    // A new background rebuilds the window's native peer, as the transparency switch does.
    canvas.setOpaque (true);
    ASSERT_NE (view(), before);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return canvas.isShowing(); },
                                    30000));

    // The rebuilt window grows: the stream the consumer is linked to follows it.
    canvas.setSize (300, 200);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        // Repeated on each poll with a freshly read handle, so the
                                        // output meets the new window. The consumer never
                                        // reconnects, so the new size can only reach it through
                                        // the link it already has.
                                        output.updateGeometry (view(), kBarPoints);
                                        return consumer.formatSize() == juce::Point<int> (300, 180); },
                                    10000))
        << consumer.formatSize().toString();
    ASSERT_TRUE (consumer.waitForFrames (2, 10000));
    const auto frame = consumer.lastFrame();
    EXPECT_EQ (frame.width, 300);
    EXPECT_EQ (frame.pixel (2, 0), kSolid);
    EXPECT_TRUE (output.isRunning());
    EXPECT_EQ (log.countContaining ("stream announced as"), 1) << "published once, never again";
}

TEST_F (PipeWireLiveOutputTest, AStuckConsumerSkipsFramesForItsStreamOnlyAndStopStillReturnsAtOnce)
{
    show();
    ASSERT_TRUE (startOutput (LiveOutput::bothAlphaModes));
    PipeWireConsumer stuck ("Tonarium", true), healthy ("Tonarium Premultiplied");
    juce::String error;
    ASSERT_TRUE (stuck.connect (error)) << error;
    ASSERT_TRUE (healthy.connect (error)) << error;

    // Twenty frames to the healthy consumer give the stuck one time to use up its buffers before
    // the counters are read.
    ASSERT_TRUE (healthy.waitForFrames (20, 10000));
    EXPECT_LE (stuck.framesReceived(), 3); // it holds every buffer it was given
    // Index 0 is the straight stream, which the stuck consumer holds up; index 1 is the
    // premultiplied one, which must not lose a frame because of it.
    EXPECT_GT (output.counts (0).skipped, 0u);
    EXPECT_EQ (output.counts (1).skipped, 0u);
    EXPECT_GE (output.counts (1).published, 20u);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    output.stop();
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;
    // A bound on a hang, not a timing test: 100 ms is the aim (well under 1 ms measured, the
    // streams going on a thread of their own); a machine loaded many times over gets room.
    EXPECT_LT (took, 1000.0 * Instrumented::kSlowdown) << took << " ms";
    std::cout << "[ stop with buffers held: " << took << " ms ]\n";
    EXPECT_FALSE (output.isPublished());
}

TEST_F (PipeWireLiveOutputTest, StopWaitsNeitherForAFrameInHandNorForTheStreamsToGo)
{
    // The stream thread is held inside a frame (as a slow copy or a busy machine would hold
    // it) while a stuck consumer keeps its buffers: stop returns all the same, and a new start
    // afterwards publishes again.
    auto* hand = framesByHand();
    juce::String error;
    ASSERT_TRUE (startByHand (LiveOutput::bothAlphaModes, error)) << error;
    PipeWireConsumer stuck ("Tonarium", true), healthy ("Tonarium Premultiplied");
    ASSERT_TRUE (stuck.connect (error)) << error;
    ASSERT_TRUE (healthy.connect (error)) << error;

    const juce::Image plain (juce::Image::ARGB, hand->size.x, hand->size.y, true, juce::SoftwareImageType());
    // No window paints here, so pictures are offered until three have arrived, which shows that
    // the stream is running before the gate goes in. The limit of 2000 rounds keeps a dead stream
    // from hanging the test.
    for (int i = 0; i < 2000 && healthy.framesReceived() < 3; ++i)
    {
        output.offer (plain);
        juce::Thread::sleep (2);
    }
    ASSERT_GE (healthy.framesReceived(), 3);

    // The image below owns these pixels by reference count, so the raw pointer is good for as long
    // as that image lives.
    auto* gated = new GatedPixels (hand->size.x, hand->size.y);
    const juce::Image held { juce::ImagePixelData::Ptr (gated) };
    output.offer (held);
    // From here the stream thread is known to be inside the frame, so stop really meets a thread
    // that cannot move.
    ASSERT_TRUE (gated->entered.wait (10000 * Instrumented::kSlowdown));

    // Opens the gate only if stop has not returned long after: a stop that waits for the frame
    // fails here instead of hanging.
    juce::WaitableEvent stopped;
    std::atomic<bool> openedByWatchdog { false };
    // If stop returns in time, the watchdog leaves without touching the gate, and the stream
    // thread stays held for the restart below.
    std::thread watchdog ([&]
                          {
                              if (! stopped.wait (5000 * Instrumented::kSlowdown))
                              {
                                  openedByWatchdog = true;
                                  gated->open.signal();
                              } });
    output.stop();
    stopped.signal();
    watchdog.join();
    EXPECT_FALSE (openedByWatchdog.load()) << "stop waited for the stream thread";
    EXPECT_FALSE (output.isRunning());
    EXPECT_FALSE (output.isPublished());

    // The old streams are still there, their thread held in the frame: a new start waits for
    // them to go, so no two sources of one name are ever published side by side.
    stuck.disconnect();
    healthy.disconnect();
    std::atomic<bool> opened { false };
    std::thread opener ([&]
                        {
                            // The pause lets the new start begin while the gate is shut. The flag
                            // is set before the gate opens, so a start that waited for the old
                            // streams must find it true.
                            juce::Thread::sleep (100);
                            opened = true;
                            gated->open.signal(); });
    framesByHand();
    const bool restarted = startByHand (LiveOutput::straightAlpha, error);
    EXPECT_TRUE (opened.load()) << "started beside the last session's streams";
    // Joined before the next ASSERT, because leaving the test with a joinable thread would
    // terminate the process.
    opener.join();
    ASSERT_TRUE (restarted) << error;
    PipeWireConsumer next ("Tonarium");
    ASSERT_TRUE (next.connect (error)) << error;
    // The new source also paints nothing by itself, so the pictures are again offered by hand.
    for (int i = 0; i < 2000 && next.framesReceived() < 2; ++i)
    {
        output.offer (plain);
        juce::Thread::sleep (2);
    }
    EXPECT_GE (next.framesReceived(), 2);
}

TEST_F (PipeWireLiveOutputTest, ADaemonThatDiesEndsTheSessionInOneSentenceAndANewStartWorksOnceItIsBack)
{
    PipeWireConsumer consumer ("Tonarium");
    ASSERT_NO_FATAL_FAILURE (publishStraightTo (consumer));
    juce::String error;
    consumer.disconnect();

    daemon.kill();
    // The loss is noticed on its own: nobody calls stop, and the session ends while messages are
    // pumped.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! output.isRunning(); },
                                    10000));
    // Read before stop is called, because stop clears the reason, as checked below.
    const auto why = output.failure();
    EXPECT_EQ (why, "The PipeWire service stopped.");
    EXPECT_EQ (log.countContaining ("PipeWire: " + why), 1);
    output.updateGeometry (view(), 0); // a frame after the failure does nothing
    output.stop();
    EXPECT_TRUE (output.failure().isEmpty());

    // Gone: a start says so in one sentence.
    EXPECT_FALSE (output.start (view(), 0, "Tonarium", LiveOutput::straightAlpha, error));
    EXPECT_EQ (error, "Could not connect to the PipeWire service.");

    // The same daemon object and the same output are used again, so nothing left from the lost
    // session may hinder the new one.
    ASSERT_TRUE (daemon.start (error)) << error;
    ASSERT_TRUE (startOutput (LiveOutput::straightAlpha));
    PipeWireConsumer again ("Tonarium");
    ASSERT_TRUE (again.connect (error)) << error;
    EXPECT_TRUE (again.waitForFrames (2, 10000));
}

TEST_F (PipeWireLiveOutputTest, WithoutADaemonThereIsNoOutput)
{
    // SetUp has already started a daemon, so it has to go before its absence can be tested.
    daemon.kill();
    EXPECT_FALSE (PipeWireLiveOutput::daemonAnswers (200));
    // With nothing to publish to, create returns null, and callers must check for it. The protocol
    // name is still available, since it needs no output.
    EXPECT_EQ (LiveOutput::create(), nullptr);
    EXPECT_EQ (LiveOutput::protocolName(), "PipeWire");
}

TEST_F (PipeWireLiveOutputTest, ADaemonThatAnswersGivesAnOutputThatPublishesNothingUntilStarted)
{
    auto created = LiveOutput::create();
    ASSERT_NE (created, nullptr);
    EXPECT_FALSE (created->isRunning());
    EXPECT_FALSE (created->isPublished());
    EXPECT_FALSE (created->hasClients());
    EXPECT_TRUE (created->canReportClients());

    juce::String error;
    // A null view is turned down with a message of its own, even though the daemon is there.
    EXPECT_FALSE (created->start (nullptr, 0, "Tonarium", LiveOutput::straightAlpha, error));
    EXPECT_EQ (error, "No window to publish.");
}

TEST_F (PipeWireLiveOutputTest, TheWindowIsPaintedForTheStreamsOnlyWhileAConsumerIsLinked)
{
    auto* hand = framesByHand();
    juce::String error;
    ASSERT_TRUE (startByHand (LiveOutput::straightAlpha, error)) << error;
    output.updateGeometry (&anyView, 0); // the first frame after the start finds no one linked
    EXPECT_FALSE (hand->painting);
    for (int frame = 0; frame < 30; ++frame)
        output.updateGeometry (&anyView, 0);
    EXPECT_FALSE (hand->painting) << "no consumer, no pictures";
    // The single start is the one made by output.start; the updates since then have not begun
    // another.
    EXPECT_EQ (hand->starts, 1);

    PipeWireConsumer consumer ("Tonarium");
    ASSERT_TRUE (consumer.connect (error)) << error;
    // Painting is switched on and off from updateGeometry, so the poll has to keep calling it, as
    // a window does with each frame.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        output.updateGeometry (&anyView, 0);
                                        return hand->painting; },
                                    10000))
        << "a consumer linked: pictures from the next frame";
    EXPECT_EQ (hand->size, juce::Point<int> (256, 144));

    consumer.disconnect();
    // Unlinking takes effect the same way, on an update after the output has noticed that the
    // consumer left.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        output.updateGeometry (&anyView, 0);
                                        return ! hand->painting; },
                                    10000))
        << "the consumer gone: no pictures again";
}

TEST_F (PipeWireLiveOutputTest, AnOddSizedWindowIsPaintedOnePixelAPointLessItsLastColumnAndRow)
{
    auto* hand = framesByHand();
    // Set before the start, which takes its size from here.
    hand->shape = { 257, 145, 1.0 };
    juce::String error;
    ASSERT_TRUE (startByHand (LiveOutput::straightAlpha, error)) << error;
    EXPECT_EQ (hand->size, juce::Point<int> (256, 144));
    // Area and size are equal, so each point lands on one pixel. Painting all 257 x 145 points
    // into 256 x 144 would blur the picture.
    EXPECT_EQ (hand->area, juce::Rectangle<int> (0, 0, 256, 144)) << "not squeezed into the even size";
}

TEST_F (PipeWireLiveOutputTest, TheFramesSeenAreLoggedAtTheFirstAndThenEveryMinuteOfThem)
{
    auto* hand = framesByHand();
    juce::ignoreUnused (hand);
    juce::String error;
    ASSERT_TRUE (startByHand (LiveOutput::bothAlphaModes, error)) << error;
    const juce::Image picture (juce::Image::ARGB, 256, 144, true, juce::SoftwareImageType());
    const auto lines = [this]
    { return log.countContaining ("PipeWire: frame "); };
    // One more than 3600, which is a minute at 60 a second, so the count also shows that the frame
    // after the second line logs nothing.
    for (int i = 0; i < 3601; ++i)
    {
        output.offer (picture);
        // The streams' thread takes each one before the next comes, as at 60 a second.
        for (int wait = 0; wait < 20000 && output.framesSeen() <= (juce::uint64) i; ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    EXPECT_EQ (output.framesSeen(), 3601u);
    EXPECT_TRUE (log.contains ("PipeWire: frame 1 (streams=2)"));
    EXPECT_TRUE (log.contains ("PipeWire: frame 3600 (streams=2)"));
    EXPECT_EQ (lines(), 2);
}

TEST_F (PipeWireLiveOutputTest, TheStreamThreadAllocatesNothingPerFrame)
{
    auto* hand = framesByHand();
    juce::String error;
    ASSERT_TRUE (startByHand (LiveOutput::bothAlphaModes, error)) << error;
    ASSERT_EQ (hand->size, juce::Point<int> (256, 144));

    std::vector<juce::Image> pictures;
    for (int i = 0; i < 3; ++i)
    {
        pictures.emplace_back (juce::Image::ARGB, 256, 144, true, juce::SoftwareImageType());
        // Fills only the upper 72 rows, where the pixel at (10, 10) is read at the end; the rest
        // stays transparent.
        pictures.back().clear ({ 0, 0, 256, 72 }, juce::Colour (0x80406080));
    }
    PipeWireConsumer straight ("Tonarium"), premul ("Tonarium Premultiplied");
    ASSERT_TRUE (straight.connect (error)) << error;
    ASSERT_TRUE (premul.connect (error)) << error;

    const auto offerUntil = [&] (int frames)
    {
        // Both consumers must reach a target set from the straight one's count, so neither stream
        // can fall behind unnoticed. The result is false if 2000 offers were not enough.
        const int target = straight.framesReceived() + frames;
        for (int i = 0; i < 2000 && (straight.framesReceived() < target || premul.framesReceived() < target); ++i)
        {
            output.offer (pictures[(size_t) i % pictures.size()]);
            juce::Thread::sleep (2);
        }
        return straight.framesReceived() >= target && premul.framesReceived() >= target;
    };
    ASSERT_TRUE (offerUntil (5)); // the buffers are mapped and the consumers' copies sized

    // The frames are handled on another thread, so the count covers the whole process. The
    // pictures were made beforehand, and offering them must not allocate either.
    const ScopedProcessAllocationCount allocations;
    ASSERT_TRUE (offerUntil (30));
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (near (straight.lastFrame().pixel (10, 10), 0x80406080, 2));
}

TEST (PipeWireLiveOutputFormat, OnlyRawBgraOfAUsableSizeIsAcceptedAndARefusalIsLoggedOnce)
{
    TonariumLog::initialise();
    struct Case
    {
        spa_video_format format;
        uint32_t width, height;
        bool accepted;
    };
    // Each refused row differs from the accepted one in a single respect: channel order, missing
    // alpha, zero width, or a height of 1048576.
    const Case cases[] {
        { SPA_VIDEO_FORMAT_BGRA, 320, 180, true },
        { SPA_VIDEO_FORMAT_RGBA, 320, 180, false },
        { SPA_VIDEO_FORMAT_BGRx, 320, 180, false },
        { SPA_VIDEO_FORMAT_BGRA, 0, 180, false },
        { SPA_VIDEO_FORMAT_BGRA, 320, 1u << 20, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.format);
        // A new capture for each case, so a line logged by an earlier refusal is not counted
        // again.
        CapturedLog log;
        // The pod is built inside this array and points into it, so the array must outlive the
        // call to acceptFormat.
        uint8_t storage[512];
        auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
        spa_video_info_raw info {};
        info.format = c.format;
        info.size = { c.width, c.height };
        const auto* pod = spa_format_video_raw_build (&b, SPA_PARAM_Format, &info);
        const auto size = PipeWireLiveOutput::acceptFormat (pod, "Tonarium");
        EXPECT_EQ (size.has_value(), c.accepted);
        if (c.accepted)
            EXPECT_EQ (*size, juce::Point<int> ((int) c.width, (int) c.height));
        // An accepted format must log no refusal, and a refused one exactly one line.
        EXPECT_EQ (log.countContaining ("PipeWire: refused"), c.accepted ? 0 : 1);
    }
    CapturedLog log;
    // A null pod is refused like any other unusable format, again with a single line in the log.
    EXPECT_FALSE (PipeWireLiveOutput::acceptFormat (nullptr, "Tonarium").has_value());
    EXPECT_EQ (log.lines().size(), 1);
}

TONARIUM_PIPEWIRE_MACROS_END
