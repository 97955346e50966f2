/*
 * Drives a camera widget frame by frame against fake capture devices and checks when it opens,
 * gives up and reopens a camera, what it tells the user, how its settings survive a round trip and
 * what it paints. A frame asks for an open, another thread carries it out, and a later frame takes
 * the result, so most tests alternate a frame with a wait for the opener. Each capture the fakes
 * make leaves a record, and the tests count and inspect those records. The later tests hold a
 * start at a gate or delete the widget midway, to pin down which thread does what and that no
 * capture is left over.
 */
#include "widgets/camera/CameraWidget.h"

#include "canvas/FrameClock.h"
#include "canvas/SettingsStack.h"
#include "look/LookTestSupport.h"
#include "platform/V4l2CameraCapture.h"
#include "support/CapturedLog.h"
#include "support/FakeCamera.h"
#include "support/LookContextParent.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
using Pace = LookContext::FramePace;

/** A widget on a fixed-step clock (one frame unit a tick) with fake cameras. Each tick waits
    for the open it asked for to finish off the message thread, so that the next tick takes its
    capture, as a frame would with a quick camera. */
struct CameraFixture
{
    // The widget is built on a reference to the fixture's devices, which are declared before it
    // and so outlive it. The pace is set before the widget joins the parent, so the widget sees no
    // other clock from this context.
    explicit CameraFixture (juce::StringArray names = { "Fake Camera" })
        : devices (std::move (names))
    {
        widget = std::make_unique<CameraWidget> (devices);
        widget->setSize (120, 90);
        parent.setSize (120, 90);
        parent.context.setFramePace (Pace::fixedStep);
        parent.addAndMakeVisible (*widget);
    }

    ~CameraFixture()
    {
        widget.reset();
    }

    void tick()
    {
        // One frame, then a wait for the opener. A capture asked for in this frame has therefore
        // finished its start when the next frame runs, and a failed start shows its message one
        // tick after the capture was made.
        widget->audioTick();
        EXPECT_TRUE (devices.opensFinished());
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    /** Ticks until a new capture is made; the frame units that took. */
    int ticksUntilReopened (int limit = 4000)
    {
        // Counts ticks, which equal frame units only on the fixed-step clock. The tick that makes
        // the new capture is included in the count, and -1 means none was made within the limit,
        // which must stay above the longest pause of 1800.
        const auto made = devices.records.size();
        for (int n = 1; n <= limit; ++n)
        {
            tick();
            if (devices.records.size() != made)
                return n;
        }
        return -1;
    }

    static juce::Image picture (int w, int h, std::initializer_list<juce::Colour> stripes)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        const auto n = (int) stripes.size();
        int i = 0;
        for (const auto colour : stripes)
        {
            g.setColour (colour);
            // Both edges come from the same formula, so uneven widths leave no gap: 10 pixels in 3
            // stripes split at 0, 3, 6 and 10.
            g.fillRect (w * i / n, 0, w * (i + 1) / n - w * i / n, h);
            ++i;
        }
        return image;
    }

    FakeCameraDevices devices;
    LookContextParent parent;
    std::unique_ptr<CameraWidget> widget;
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
} // namespace

TEST (CameraWidget, OpensTheCameraOnTheFirstFrameItIsShown)
{
    CameraFixture f;
    // Building the widget already makes one capture, but it is never started. The first frame
    // makes a second one and starts that, which is why the tests look for the live capture at
    // index 1 or at the back.
    ASSERT_EQ (f.devices.records.size(), 1u) << "made when built";
    EXPECT_EQ (f.devices.records[0]->starts.load(), 0) << "a widget never shown never opens its camera";

    f.ticks (1);
    ASSERT_EQ (f.devices.records.size(), 2u);
    EXPECT_EQ (f.devices.records[1]->starts.load(), 1);
    EXPECT_EQ (f.devices.records[1]->startIndex.load(), -1) << "no name: the default camera";
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return f.devices.records[0]->destroyed.load(); },
                                    5000))
        << "the unused capture is retired";

    // Ten more frames stay far below the first reopening pause, so neither a new capture nor a
    // second start may appear.
    f.ticks (10);
    EXPECT_EQ (f.devices.records.size(), 2u);
    EXPECT_EQ (f.devices.records[1]->starts.load(), 1);
}

TEST (CameraWidget, ReopensAfterGrowingPausesOnAFakeClock)
{
    CameraFixture f;
    const CapturedLog log;
    f.ticks (1);

    // A picture came, then the feed stopped: 4 s, then 8, 8, 8, 16 and 30 s from then on.
    f.devices.newest()->deliver (CameraFixture::picture (4, 4, { juce::Colours::red }));
    f.ticks (1);
    ASSERT_TRUE (f.widget->shownFrame().isValid());

    // The fixed step counts 60 units a second: 240 units are 4 s, 960 are 16 s and 1800 are 30 s.
    // The second 1800 shows that the pause has stopped growing.
    const int expected[] { 240, 480, 480, 480, 960, 1800, 1800 };
    for (const auto wait : expected)
    {
        SCOPED_TRACE (wait);
        EXPECT_EQ (f.ticksUntilReopened(), wait);
        EXPECT_EQ (f.widget->status(), juce::String ("Reconnecting to the camera..."));
        // The last picture is dropped on reopening, so a frozen image is not taken for a live
        // feed.
        EXPECT_FALSE (f.widget->shownFrame().isValid());
    }
    EXPECT_TRUE (log.lines().contains ("Camera: feed stopped; reopening the default device"));

    // A picture resets the pauses.
    f.devices.newest()->deliver (CameraFixture::picture (4, 4, { juce::Colours::red }));
    f.ticks (1);
    EXPECT_TRUE (f.widget->status().isEmpty());
    // Back to 240 and not 1800: one delivered picture is enough to start the sequence over.
    EXPECT_EQ (f.ticksUntilReopened(), 240);
}

TEST (CameraWidget, WithNoPictureEverTheFirstWaitIsEightSeconds)
{
    CameraFixture f;
    f.ticks (1);
    // Twice the 4 s allowed after a picture has come, so a camera that is slow to send its first
    // one gets more time.
    EXPECT_EQ (f.ticksUntilReopened(), 480);
    EXPECT_EQ (f.ticksUntilReopened(), 480);
}

TEST (CameraWidget, AMeasuredClockCountsEachFramesSixtieths)
{
    CameraFixture f;
    f.parent.context.setFramePace (Pace::measured);
    // The frame time is a static shared with the other tests, so it has to be put back. The checks
    // up to the restoring line are of the EXPECT kind, because a failed ASSERT would return from
    // the test and leave the changed value behind.
    const auto savedDt = FrameClock::frameDt;
    FrameClock::frameDt = 1.0 / 30.0; // 30 frames a second: two units a frame
    f.ticks (1);
    // 240 ticks of two units each are 480 units, the same 8 s as on the fixed step.
    EXPECT_EQ (f.ticksUntilReopened(), 240);
    FrameClock::frameDt = savedDt;
}

TEST (CameraWidget, ReadsOneCounterPerFrameWhileNoNewPictureCame)
{
    CameraFixture f;
    f.ticks (1);
    auto& record = *f.devices.records.back();
    f.devices.newest()->deliver (CameraFixture::picture (4, 4, { juce::Colours::blue }));
    f.ticks (1);
    // The baseline is taken after the first picture has been fetched, so the 100 frames below
    // start with nothing new to show. They also stay under the 240 units after which this capture
    // would be replaced and its record would stop counting.
    const auto counts = record.countReads.load(), pictures = record.pictureReads.load();
    EXPECT_EQ (pictures, 1);

    f.ticks (100);
    // Polling costs one read of the picture counter a frame; the picture itself is fetched again
    // only when that counter has moved.
    EXPECT_EQ (record.countReads.load() - counts, 100);
    EXPECT_EQ (record.pictureReads.load(), pictures);
}

TEST (CameraWidget, ShowsStartingThenTheErrorThenReconnecting)
{
    CameraFixture f;
    f.widget->setSize (300, 120);
    // An empty status stands for the starting message, so the checks below can compare one text
    // throughout.
    const auto text = [&]
    { return f.widget->status().isNotEmpty() ? f.widget->status() : juce::String ("Starting camera..."); };

    f.ticks (1);
    EXPECT_EQ (text(), juce::String ("Starting camera..."));

    // Applies to the starts that follow. The default camera is already open and silent, so the
    // error shows up only after the 480 unit wait has made a new capture.
    f.devices.startError = "No camera was found.";
    EXPECT_EQ (f.ticksUntilReopened(), 480);
    EXPECT_EQ (text(), juce::String ("Reconnecting to the camera..."));
    f.ticks (1);
    EXPECT_EQ (text(), juce::String ("No camera was found.")) << "the new capture's failure replaces the reconnect message";

    // What is drawn is that text: a widget painting another text differs.
    const auto painted = LookTestSupport::render (*f.widget);
    // The same default device is named again, which must neither reopen the camera nor change the
    // message, so the two renderings match.
    f.widget->readSettings (*juce::parseXML ("<w camDevice=''/>"));
    EXPECT_TRUE (LookTestSupport::sameImage (painted, LookTestSupport::render (*f.widget)));
    f.devices.startError.clear();
    // The next reopening puts the reconnect message back, and the picture has to change with it.
    f.ticksUntilReopened();
    EXPECT_FALSE (LookTestSupport::sameImage (painted, LookTestSupport::render (*f.widget)));
}

TEST (CameraWidget, ANamedCameraNoLongerThereOpensTheDefaultAndTheEditorSaysDefault)
{
    struct Case
    {
        juce::StringArray names;
        const char* stored;
        int index; // the device index started
        int item;  // the editor's selected item
    };
    // Item 0 of the editor's list is the default, so device index i sits at item i + 1 and a start
    // index of -1 goes with item 0. Equal names are told apart by a number from the second one on,
    // and blank names are shown as Camera, numbered the same way.
    const Case cases[] {
        { { "Desk", "Room" }, "Room", 1, 2 },
        { { "Desk", "Room" }, "Gone", -1, 0 },
        { { "Desk", "Room" }, "", -1, 0 },
        { { "Same", "Same" }, "Same (2)", 1, 2 },
        { { "Same", "Same" }, "Same", 0, 1 },
        { { "", "" }, "Camera (2)", 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        CameraFixture f (c.names);
        // The name goes into the XML unescaped, so a case's name must not hold quotes or
        // ampersands; parsing would then yield null.
        f.widget->readSettings (*juce::parseXML (juce::String ("<w camDevice=\"") + c.stored + "\"/>"));
        f.ticks (1);
        EXPECT_EQ (f.devices.records.back()->startIndex.load(), c.index);

        auto editor = f.widget->createSettingsEditor ({});
        auto* stack = dynamic_cast<SettingsStack*> (editor.get());
        ASSERT_NE (stack, nullptr);
        // The device list is the control of the second row; moving rows in the editor breaks this
        // index and the one in the next test.
        const auto* device = dynamic_cast<juce::ComboBox*> (stack->getRows()[1].control);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getSelectedItemIndex(), c.item);
        EXPECT_EQ (device->getItemText (0), juce::String ("Default"));
    }
}

TEST (CameraWidget, ChoosingACameraInTheEditorStoresItsShownNameAndReopensAtOnce)
{
    CameraFixture f ({ "Same", "Same" });
    f.ticks (1);
    int changes = 0;
    auto editor = f.widget->createSettingsEditor ([&changes]
                                                  { ++changes; });
    auto* device = dynamic_cast<juce::ComboBox*> (dynamic_cast<SettingsStack&> (*editor).getRows()[1].control);
    ASSERT_NE (device, nullptr);
    const auto made = f.devices.records.size();

    // The synchronous notification runs the change handler inside this call, so the new capture
    // exists before the next line. No frame is ticked here: choosing a camera asks for the open by
    // itself. Item 2 is device 1, stored under its shown name.
    device->setSelectedItemIndex (2, juce::sendNotificationSync);
    ASSERT_TRUE (f.devices.opensFinished());
    EXPECT_EQ (f.widget->device(), juce::String ("Same (2)"));
    EXPECT_EQ (f.devices.records.size(), made + 1);
    EXPECT_EQ (f.devices.records.back()->startIndex.load(), 1);
    EXPECT_TRUE (f.widget->status().isEmpty()) << "a chosen camera opens without the reconnect message";
    EXPECT_EQ (changes, 1);

    device->setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_TRUE (f.devices.opensFinished());
    EXPECT_TRUE (f.widget->device().isEmpty());
    EXPECT_EQ (f.devices.records.back()->startIndex.load(), -1);
}

TEST (CameraWidget, SettingsRoundTrip)
{
    struct Case
    {
        const char* xml;
        const char* device;
        bool mirror;
        float corner;
    };
    // Text that is no number reads as 0, which is a usable corner, while a value that is not a
    // number falls back to the default. Out-of-range values are stored untouched, so a round trip
    // does not alter them.
    const Case cases[] {
        { "<w/>", "", true, CameraWidget::kDefaultCorner },
        { "<w camDevice='Room' camMirror='0' camCorner='0.5'/>", "Room", false, 0.5f },
        { "<w camMirror='1' camCorner='1'/>", "", true, 1.0f },
        { "<w camCorner='3.5'/>", "", true, 3.5f }, // kept as read; limited when drawn
        { "<w camCorner='x'/>", "", true, 0.0f },
        { "<w camCorner='nan'/>", "", true, CameraWidget::kDefaultCorner },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        CameraFixture f;
        f.widget->readSettings (*juce::parseXML (c.xml));
        EXPECT_EQ (f.widget->device(), juce::String (c.device));
        EXPECT_EQ (f.widget->mirrored(), c.mirror);
        EXPECT_FLOAT_EQ (f.widget->cornerAmount(), c.corner);

        // Goes round twice: what was written is read by a fresh widget and written again. The two
        // elements must match down to the order of their attributes, which the false argument
        // demands.
        juce::XmlElement written ("w");
        f.widget->writeSettings (written);
        CameraFixture again;
        again.widget->readSettings (written);
        EXPECT_EQ (again.widget->device(), f.widget->device());
        EXPECT_EQ (again.widget->mirrored(), f.widget->mirrored());
        EXPECT_FLOAT_EQ (again.widget->cornerAmount(), f.widget->cornerAmount());
        juce::XmlElement rewritten ("w");
        again.widget->writeSettings (rewritten);
        EXPECT_TRUE (rewritten.isEquivalentTo (&written, false));
    }
}

TEST (CameraWidget, ALayoutFromTheStandInsDaysKeepsWhatItHeld)
{
    CameraFixture f;
    // The unknown attribute and the child element have to be remembered from reading, because
    // writing goes into a new, empty element. Losing them would drop settings that the widget does
    // not understand as soon as the layout is saved.
    f.widget->readSettings (*juce::parseXML ("<widget camDevice='Room' futureSetting='7'><note text='x'/></widget>"));
    juce::XmlElement written ("widget");
    f.widget->writeSettings (written);
    EXPECT_EQ (written.getStringAttribute ("futureSetting"), juce::String ("7"));
    EXPECT_NE (written.getChildByName ("note"), nullptr);
    EXPECT_EQ (written.getStringAttribute ("camDevice"), juce::String ("Room"));
}

TEST (CameraWidget, DrawsThePictureMirroredCroppedAndRounded)
{
    const auto red = juce::Colours::red, green = juce::Colours::lime, blue = juce::Colours::blue;
    struct Case
    {
        const char* what;
        int pictureW, pictureH;
        bool mirror;
        juce::Colour left, middle, right; // along the widget's middle row
    };
    // The widget is 120 × 120: a 3:1 picture is scaled to its height and only its middle third
    // shows; a 1:3 picture is scaled to its width and shows all three stripes.
    const Case cases[] {
        { "wide picture: only its middle shows", 360, 120, false, green, green, green },
        { "square, unmirrored", 60, 60, false, red, green, blue },
        { "square, mirrored", 60, 60, true, blue, green, red },
        { "tall picture covers the width", 30, 90, true, blue, green, red },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CameraFixture f;
        f.widget->setSize (120, 120);
        f.widget->readSettings (*juce::parseXML (juce::String ("<w camCorner='0' camMirror='") + (c.mirror ? "1" : "0") + "'/>"));
        f.ticks (1);
        f.devices.newest()->deliver (CameraFixture::picture (c.pictureW, c.pictureH, { red, green, blue }));
        f.ticks (1);
        const auto image = LookTestSupport::render (*f.widget);
        // The columns 10, 60 and 110 lie well inside the stripes, which end at 40 and 80, so
        // smoothing at the edges does not reach them. The tolerance of 8 takes up small colour
        // differences from scaling.
        EXPECT_TRUE (LookTestSupport::near (pixel (image, 10, 60), c.left, 8));
        EXPECT_TRUE (LookTestSupport::near (pixel (image, 60, 60), c.middle, 8));
        EXPECT_TRUE (LookTestSupport::near (pixel (image, 110, 60), c.right, 8));
        EXPECT_TRUE (LookTestSupport::near (pixel (image, 0, 0), c.mirror ? blue : (c.pictureW > c.pictureH ? green : red), 8)) << "square corners";
    }

    // Mirroring off and on again shows the same picture without a new frame.
    CameraFixture f;
    f.widget->setSize (120, 120);
    f.ticks (1);
    f.devices.newest()->deliver (CameraFixture::picture (60, 60, { red, green, blue }));
    f.ticks (1);
    // The widget mirrors by default, so this first rendering is the mirrored one. Neither element
    // below names a corner, which therefore stays the same and leaves the mirroring as the one
    // difference.
    const auto before = LookTestSupport::render (*f.widget);
    f.widget->readSettings (*juce::parseXML ("<w camMirror='0'/>"));
    EXPECT_FALSE (LookTestSupport::sameImage (before, LookTestSupport::render (*f.widget)));
    f.widget->readSettings (*juce::parseXML ("<w camMirror='1'/>"));
    EXPECT_TRUE (LookTestSupport::sameImage (before, LookTestSupport::render (*f.widget)));
}

TEST (CameraWidget, CornersRoundWithinHalfTheShorterSide)
{
    struct Case
    {
        const char* corner;
        bool cornerPainted;  // the pixel at (0, 0)
        bool circleEdgeOpen; // a point just inside the square's corner but outside the inscribed circle
    };
    // In the 100 pixel square a corner of 1 gives the inscribed circle of radius 50. The centre of
    // pixel (12, 12) is about 53 pixels from the middle, so it lies just outside that circle and
    // turns transparent.
    const Case cases[] {
        { "0", true, false },
        { "0.05", false, false },
        { "1", false, true },
        { "7", false, true },  // beyond 1 draws as 1
        { "-2", true, false }, // below 0 draws as 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.corner);
        CameraFixture f;
        f.widget->setSize (100, 100);
        f.widget->readSettings (*juce::parseXML (juce::String ("<w camCorner='") + c.corner + "'/>"));
        f.ticks (1);
        f.devices.newest()->deliver (CameraFixture::picture (50, 50, { juce::Colours::white }));
        f.ticks (1);
        const auto image = LookTestSupport::render (*f.widget);
        EXPECT_EQ (pixel (image, 0, 0).getAlpha() > 128, c.cornerPainted);
        EXPECT_EQ (pixel (image, 12, 12).getAlpha() < 128, c.circleEdgeOpen);
        EXPECT_GT (pixel (image, 50, 50).getAlpha(), 250);
    }
}

TEST (CameraWidget, AFrameThreadRacingTheWidgetsDestructionIsSafe)
{
    // The round number sets how many frames run before the deletion, so it strikes at a different
    // moment each time. In round 0 the widget goes before a frame has taken the opened capture.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        FakeCameraDevices devices;
        auto widget = std::make_unique<CameraWidget> (devices);
        LookContextParent parent;
        parent.addAndMakeVisible (*widget);
        widget->setSize (64, 48);
        widget->audioTick();
        ASSERT_TRUE (devices.opensFinished());
        devices.newest()->feedFromOwnThread (64, 48);
        for (int i = 0; i < round; ++i)
            widget->audioTick();
        widget.reset(); // the feeding capture is retired mid-frame
        // The message loop has to run for the retirement to complete, and the devices must stay
        // alive until it has, since they are destroyed at the end of the round.
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return devices.opener().retiring() == 0; },
                                        5000));
        EXPECT_TRUE (devices.records.back()->destroyed.load());
    }
}

TEST (CameraWidget, WithNoCameraTheLogTellsItOnceInAMinute)
{
    // This platform's own captures, on a device folder without a video node.
    class NoCameras final : public CameraDevices
    {
    public:
        std::unique_ptr<CameraCapture> create() override { return std::make_unique<V4l2CameraCapture> (folder); }
        juce::StringArray deviceNames() override { return {}; }
        CameraOpener& opener() override { return noCameraOpener; }

        juce::File folder = TestPaths::freshFolder ("no-cameras");
        // Declared after the folder, so the opener is destroyed before it.
        CameraOpener noCameraOpener { [this]
                                      { return deviceNames(); } };
    } devices;

    // The memory of a failure already told is static and outlasts a test. Without this, an earlier
    // test that met the same failure could leave the log below empty.
    V4l2CameraCapture::forgetToldFailure();
    const CapturedLog log;
    LookContextParent parent;
    parent.context.setFramePace (Pace::fixedStep);
    parent.setSize (120, 90);
    CameraWidget widget (devices);
    widget.setSize (120, 90);
    parent.addAndMakeVisible (widget);

    for (int frame = 0; frame < 60 * 60; ++frame) // a minute of frames at 60 a second
    {
        widget.audioTick();
        // Does what the fixture's tick does: the outcome of an open is ready before the next frame
        // asks for it.
        while (devices.noCameraOpener.waiting() > 0)
            juce::Thread::sleep (1);
    }

    // The whole log is compared, so a repeat of the message fails the test just as a different
    // line would, however often the camera was tried in that minute.
    EXPECT_EQ (log.lines().joinIntoString ("\n"), "Camera: No camera was found.");
    EXPECT_EQ (widget.status(), "No camera was found.");
}

namespace
{
// A number instead of the id itself, so that it can be compared with the value the records keep in
// an atomic.
size_t thisThread() { return std::hash<std::thread::id>() (std::this_thread::get_id()); }

/** Waits (not pumping) until the flag holds; false after 10 s. */
bool becomes (const std::atomic<bool>& flag)
{
    for (int i = 0; i < 10000 && ! flag.load(); ++i)
        juce::Thread::sleep (1);
    // Loads once more, so a flag set during the last sleep still counts.
    return flag.load();
}
} // namespace

TEST (CameraWidget, FramesRunWhileASlowCameraOpensAndItsFeedShowsOnceItHasOpened)
{
    CameraFixture f;
    f.devices.gate->close();
    // The frame is run directly here and in the loops below, because tick() would wait for an open
    // that the closed gate does not let finish.
    f.widget->audioTick(); // asks for the open, which the gate holds
    ASSERT_EQ (f.devices.records.size(), 2u);
    auto& record = *f.devices.records[1];
    ASSERT_TRUE (becomes (record.inStart)) << "the camera's start was never entered";

    // A quarter of a minute of frames while the camera is still opening.
    for (int i = 0; i < 1000; ++i)
        f.widget->audioTick();
    EXPECT_TRUE (record.inStart.load()) << "the frames waited for the camera to open";
    EXPECT_NE (record.startThread.load(), thisThread()) << "the camera was opened on the message thread";
    EXPECT_TRUE (f.widget->opening());
    // The 1000 frames are more than twice the 480 units after which a silent camera is reopened,
    // so a stall clock running during the open would have made a third capture.
    EXPECT_EQ (f.devices.records.size(), 2u) << "a camera still opening is not opened again";
    EXPECT_TRUE (f.widget->status().isEmpty()) << "it says it is starting";
    EXPECT_FALSE (f.widget->shownFrame().isValid());

    f.devices.gate->open();
    ASSERT_TRUE (f.devices.opensFinished());
    EXPECT_FALSE (record.gateWaitRanOut.load());
    ASSERT_NE (f.devices.newest(), nullptr);
    f.devices.newest()->deliver (CameraFixture::picture (4, 4, { juce::Colours::red }));
    f.tick();
    EXPECT_FALSE (f.widget->opening());
    EXPECT_TRUE (f.widget->shownFrame().isValid()) << "the feed of the opened camera shows";
    EXPECT_EQ (record.starts.load(), 1);

    // Its stall clock starts once it has opened: 8 s without a picture from then.
    CameraFixture g;
    g.devices.gate->close();
    g.widget->audioTick();
    // 600 units pass behind the gate, more than the whole wait. If they counted, the reopening
    // would come at once and not after a full 480 ticks.
    for (int i = 0; i < 600; ++i)
        g.widget->audioTick();
    g.devices.gate->open();
    ASSERT_TRUE (g.devices.opensFinished());
    EXPECT_EQ (g.ticksUntilReopened(), 480);
}

TEST (CameraWidget, AWidgetGoneOrMovedOnWhileItsCameraOpensLeavesNoCaptureBehind)
{
    enum class Moment
    {
        whileItOpens,        // held in its start
        beforeItWasTaken,    // opened, not yet taken by a frame
        whileQueued,         // behind another widget's open
        anotherCameraChosen, // the widget asks for another camera while the first opens
    };
    const struct
    {
        const char* what;
        Moment moment;
    } cases[] {
        { "deleted while it opens", Moment::whileItOpens },
        { "deleted before a frame took it", Moment::beforeItWasTaken },
        { "deleted while queued", Moment::whileQueued },
        { "another camera chosen while it opens", Moment::anotherCameraChosen },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CameraFixture f ({ "Desk", "Room" });
        f.devices.gate->close();
        // Declared after the fixture, so it is destroyed first even when an ASSERT leaves the loop
        // early.
        std::unique_ptr<CameraWidget> first; // opens ahead of the widget under test when queued
        if (c.moment == Moment::whileQueued)
        {
            first = std::make_unique<CameraWidget> (f.devices);
            f.parent.addAndMakeVisible (*first);
            first->audioTick();
            // Waits until the other widget's capture is really inside its start. From then on it
            // occupies the opener, and the request made below has to queue behind it.
            ASSERT_TRUE (becomes (f.devices.records.back()->inStart));
        }
        if (c.moment == Moment::beforeItWasTaken)
            f.devices.gate->open();

        f.widget->audioTick();
        // A copy of the handle and not a reference to the last element: when another camera is
        // chosen the list grows, and its back is then the new capture.
        const auto asked = f.devices.records.back();
        if (c.moment == Moment::whileItOpens || c.moment == Moment::anotherCameraChosen)
            ASSERT_TRUE (becomes (asked->inStart));
        if (c.moment == Moment::beforeItWasTaken)
            ASSERT_TRUE (f.devices.opensFinished());

        if (c.moment == Moment::anotherCameraChosen)
            f.widget->readSettings (*juce::parseXML ("<w camDevice='Room'/>"));
        else
            f.widget.reset();
        // Opened only after the widget has let go, so the abandoned start returns to an owner that
        // no longer wants it.
        f.devices.gate->open();
        ASSERT_TRUE (f.devices.opensFinished());
        // The other widget's capture is given up as well before the count of retiring captures is
        // awaited, so zero covers both.
        first.reset();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return f.devices.opener().retiring() == 0; },
                                        5000));

        EXPECT_TRUE (asked->destroyed.load()) << "the capture asked for is gone";
        EXPECT_TRUE (asked->stopped.load());
        EXPECT_NE (asked->destroyThread.load(), thisThread()) << "a capture is never stopped on the message thread";
        EXPECT_EQ (asked->starts.load(), c.moment == Moment::whileQueued ? 0 : 1) << "a capture given up before its turn never starts";
        if (c.moment != Moment::anotherCameraChosen)
            continue;

        // The camera chosen instead opens, and its feed is the one shown.
        const auto chosen = f.devices.records.back();
        ASSERT_NE (chosen, asked);
        EXPECT_EQ (chosen->startIndex.load(), 1);
        ASSERT_NE (f.devices.newest(), nullptr);
        f.devices.newest()->deliver (CameraFixture::picture (4, 4, { juce::Colours::blue }));
        f.tick();
        EXPECT_TRUE (f.widget->shownFrame().isValid());
        // Retirement must hit the abandoned capture alone and not the one now in use.
        EXPECT_FALSE (chosen->destroyed.load());
    }
}
