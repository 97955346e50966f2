#include "platform/video/WindowFrameSource.h"

#include "platform/video/VideoPictureHandOff.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <vector>

namespace
{
/** Red on the left half, blue on the right, under a green band 20 points high across the top
    (where a title bar would be); with a see-through right half when not opaque. */
class Painted final : public juce::Component
{
public:
    explicit Painted (bool opaque)
    {
        setOpaque (opaque);
        setBounds (60, 60, 200, 120);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.setColour (juce::Colours::red);
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
        if (isOpaque())
        {
            g.setColour (juce::Colours::blue);
            g.fillRect (getLocalBounds().removeFromRight (getWidth() / 2));
        }
        g.setColour (juce::Colours::lime);
        g.fillRect (0, 0, getWidth() / 2, kBandPoints);
    }

    static constexpr int kBandPoints = 20;

    int paints = 0;
};

class WindowFrameSourceTest : public ::testing::Test
{
protected:
    static void show (juce::Component& w)
    {
        w.addToDesktop (0);
        w.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return w.isShowing(); },
                                        30000));
    }

    struct Received
    {
        juce::Image picture;
        double seconds = 0.0;
        int count = 0;
        std::vector<double> times;
    };

    /** Starts the source on the whole window at 200 × 120 pixels and 30 fps, each picture it
        delivers added to the end of held. */
    template <typename Held>
    static bool startKeeping (WindowFrameSource& source, juce::Component& window, bool alpha, Held& held)
    {
        juce::String error;
        return source.start (
            window.getLocalBounds(), 200, 120, 30, alpha, [&held] (const juce::Image& p, double)
            { held.push_back (p); },
            error);
    }

    static VideoFrameSource::PictureCallback keepIn (std::shared_ptr<Received> received)
    {
        return [received] (const juce::Image& picture, double seconds)
        {
            received->picture = picture.createCopy();
            received->seconds = seconds;
            received->times.push_back (seconds);
            ++received->count;
        };
    }
};
} // namespace

TEST_F (WindowFrameSourceTest, FindsTheWindowBehindItsNativeHandle)
{
    Painted window (true);
    show (window);
    WindowFrameSource source (window.getPeer()->getNativeHandle());
    VideoFrameSource::Geometry geometry;
    ASSERT_TRUE (source.geometry (geometry));
    EXPECT_EQ (geometry.widthPoints, 200);
    EXPECT_EQ (geometry.heightPoints, 120);
    EXPECT_GT (geometry.scale, 0.0);

    int unknown = 0;
    WindowFrameSource nowhere (&unknown);
    EXPECT_FALSE (nowhere.geometry (geometry));
    juce::String error;
    EXPECT_FALSE (nowhere.start (
        { 0, 0, 10, 10 }, 10, 10, 30, false, [] (const juce::Image&, double) {}, error));
    EXPECT_EQ (error, "Could not find the Tonarium window to capture.");
}

TEST_F (WindowFrameSourceTest, PaintsTheAreaScaledToTheOutputSize)
{
    struct Case
    {
        bool alpha;
        juce::Rectangle<int> area;
        int width, height;
    };
    const Case cases[] {
        { false, { 0, 0, 200, 120 }, 400, 240 }, // twice the points
        { false, { 0, 20, 200, 100 }, 100, 50 }, // a title bar cropped, halved
        { true, { 0, 0, 200, 120 }, 200, 120 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + (c.alpha ? " alpha" : ""));
        Painted window (! c.alpha);
        show (window);
        WindowFrameSource source (window.getPeer()->getNativeHandle());
        auto received = std::make_shared<Received>();
        juce::String error;
        ASSERT_TRUE (source.start (c.area, c.width, c.height, 30, c.alpha, keepIn (received), error)) << error;

        const auto before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        source.capture();
        source.stop();
        ASSERT_GE (received->count, 1);
        const auto& p = received->picture;
        EXPECT_EQ (p.getWidth(), c.width);
        EXPECT_EQ (p.getHeight(), c.height);
        EXPECT_GE (received->seconds, before);
        EXPECT_EQ (p.hasAlphaChannel(), c.alpha);

        // The band shows only where the area takes it in.
        const auto top = p.getPixelAt (c.width / 4, 1);
        EXPECT_EQ (top.getARGB(), (c.area.getY() < Painted::kBandPoints ? juce::Colours::lime : juce::Colours::red).getARGB());
        const auto left = p.getPixelAt (c.width / 4, c.height / 2);
        const auto right = p.getPixelAt (c.width * 3 / 4, c.height / 2);
        EXPECT_EQ (left.getARGB(), juce::Colours::red.getARGB());
        EXPECT_EQ (right.getARGB(), c.alpha ? 0u : juce::Colours::blue.getARGB());
        // The edge between the halves lands where the area's scale puts it.
        EXPECT_EQ (p.getPixelAt (c.width / 2 - 2, c.height / 2).getRed(), 255);
        EXPECT_NE (p.getPixelAt (c.width / 2 + 1, c.height / 2).getRed(), 255);
    }
}

TEST_F (WindowFrameSourceTest, TheTimerDeliversAtTheRateAndStopEndsIt)
{
    Painted window (true);
    show (window);
    WindowFrameSource source (window.getPeer()->getNativeHandle());
    auto received = std::make_shared<Received>();
    juce::String error;
    ASSERT_TRUE (source.start (window.getLocalBounds(), 100, 60, 50, false, keepIn (received), error)) << error;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return received->count >= 10; }));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_GE (elapsedMs, 9 * 20.0 * 0.8) << "pictures came faster than 50 a second";

    // Each picture is taken as its frame's moment on the grid comes, one per frame: how late into
    // its frame it came is the message loop's delay, far under half a frame on a machine that
    // keeps time. A busy machine delays the loop for a while, so the lateness is judged over
    // rounds of ten pictures, and one round must show it; pictures taken at any moment of their
    // frames show it in none.
    constexpr int kRounds = 5;
    double bestMedian = 1.0;
    juce::int64 previousFrame = -1;
    for (int round = 0; round < kRounds && bestMedian >= 0.4; ++round)
    {
        const auto from = (size_t) round * 10;
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return received->times.size() >= from + 10; }));

        std::vector<double> lateness;
        for (auto i = from; i < from + 10; ++i)
        {
            const auto t = received->times[i];
            const auto frame = (juce::int64) std::floor (t * 50.0 + 1.0e-6);
            EXPECT_GT (frame, previousFrame) << "two pictures for one frame";
            previousFrame = frame;
            lateness.push_back (t * 50.0 - (double) frame);
        }
        std::sort (lateness.begin(), lateness.end());
        bestMedian = juce::jmin (bestMedian, lateness[lateness.size() / 2]);
    }
    EXPECT_LT (bestMedian, 0.4) << "pictures are taken at any moment of their frames";

    source.stop();
    const auto atStop = received->count;
    pumpMessagesUntil ([]
                       { return false; },
                       150);
    EXPECT_EQ (received->count, atStop);
}

TEST (WindowFrameSourceTiming, TheNextPictureWaitsForTheNextFrameOfTheGrid)
{
    struct Case
    {
        double nowMs;
        int fps, wait;
    };
    const Case cases[] {
        { 1000.0, 50, 20 },    // on a moment: the next is a whole frame away
        { 1000.5, 50, 20 },    // 19.5 ms, waited for in whole milliseconds
        { 1019.9, 50, 1 },     // never less than 1
        { 1033.0, 30, 1 },     // 1033.33 is frame 31's moment
        { 1033.34, 30, 34 },   // just past it: frame 32 at 1066.67
        { 999.99999, 30, 34 }, // a hair before frame 30's moment counts as on it
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowFrameSource::msToNextFrame (c.nowMs, c.fps), c.wait) << c.nowMs << " ms at " << c.fps << " fps";
}

TEST_F (WindowFrameSourceTest, PicturesTheTakeStillHoldsAreNotPaintedOver)
{
    Painted window (true);
    show (window);
    WindowFrameSource source (window.getPeer()->getNativeHandle());
    std::vector<juce::Image> held;
    juce::String error;
    ASSERT_TRUE (source.start (
        window.getLocalBounds(), 200, 120, 30, false, [&] (const juce::Image& p, double)
        { held.push_back (p); },
        error));
    for (int i = 0; i < 6; ++i)
        source.capture();
    source.stop();

    ASSERT_EQ (held.size(), 6u);
    for (size_t i = 0; i < held.size(); ++i)
        for (size_t j = i + 1; j < held.size(); ++j)
            EXPECT_NE (held[i].getPixelData(), held[j].getPixelData()) << i << " and " << j << " share pixels";
}

namespace
{
/** A window with a small box whose colour the test sets, inside a larger painted one. */
class WithABox final : public juce::Component
{
public:
    WithABox()
    {
        setOpaque (false);
        setBounds (60, 60, 200, 120);
        box.setBounds (30, 40, 20, 10);
        addAndMakeVisible (box);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (background);
    }

    struct Box final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour { juce::Colours::red };
    };

    Box box;
    juce::Colour background { 0x80204060 };
    int paints = 0;
};

/** The pixels of a picture that differ from a whole paint of the window at the picture's size. */
int differingFromAWholePaint (juce::Component& window, const juce::Image& got, bool alpha)
{
    const int width = got.getWidth(), height = got.getHeight();
    juce::Image reference (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (reference);
        if (! alpha)
            g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale ((float) width / (float) window.getWidth(), (float) height / (float) window.getHeight()));
        window.paintEntireComponent (g, true);
    }
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += got.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
    return differing;
}
} // namespace

TEST_F (WindowFrameSourceTest, OnlyWhatChangedIsPaintedAndTheKeptPicturesMatchAWholePaint)
{
    WithABox window;
    show (window);
    struct Case
    {
        bool alpha;
        int width, height; // of the pictures, for the window's 200 × 120 points
    };
    // At 1.25 and 1.35 pixels a point the box's edges fall inside pixels, which the scaled paint
    // smooths over the pixel beside them.
    for (const auto& c : { Case { true, 200, 120 }, Case { false, 200, 120 }, Case { true, 300, 180 }, Case { true, 250, 150 }, Case { false, 270, 162 } })
    {
        SCOPED_TRACE (juce::String (c.width) + (c.alpha ? " alpha" : " opaque"));
        WindowFrameSource source (window.getPeer()->getNativeHandle());
        source.onlyChanges = true;
        std::vector<juce::Image> held;
        juce::String error;
        ASSERT_TRUE (source.start (
            window.getLocalBounds(), c.width, c.height, 30, c.alpha, [&] (const juce::Image& p, double)
            { held.push_back (p); },
            error));
        const juce::Rectangle<int> whole { 0, 0, c.width, c.height };

        source.capture();
        EXPECT_EQ (source.lastPainted.getBounds(), whole) << "the first picture is painted whole";

        // Nothing changed: nothing painted, nothing delivered.
        const int paintsBefore = window.paints;
        source.capture();
        ASSERT_EQ (held.size(), 1u);
        EXPECT_TRUE (source.lastPainted.isEmpty());
        EXPECT_EQ (window.paints, paintsBefore);
        held.push_back (held[0]); // held twice over, as a take may

        // The box changes, frame after frame, while the earlier pictures are still held: each
        // new kept picture paints what changed since it was painted itself, about the box.
        const auto boxInPicture = window.box.getBounds().toFloat().transformedBy (juce::AffineTransform::scale ((float) c.width / 200.0f, (float) c.height / 120.0f)).getSmallestIntegerContainer();
        for (const auto colour : { juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta, juce::Colours::white, juce::Colours::orange })
        {
            window.box.colour = colour;
            window.box.repaint();
            held.erase (held.begin()); // the oldest picture was let go
            source.capture();
            EXPECT_TRUE (source.lastPainted.getBounds().isEmpty() || boxInPicture.expanded (1).contains (source.lastPainted.getBounds()) || source.lastPainted.getBounds() == whole)
                << source.lastPainted.getBounds().toString();
            // The pixel beside each of the box's scaled edges is painted again with it: a scaled
            // edge inside a pixel is smoothed over its neighbour.
            EXPECT_TRUE (source.lastPainted.getBounds().contains (boxInPicture.expanded (1).getIntersection (whole)))
                << source.lastPainted.getBounds().toString() << " leaves out some of " << boxInPicture.expanded (1).toString();

            // Pixel for pixel what a whole paint of the window gives.
            EXPECT_EQ (differingFromAWholePaint (window, held.back(), c.alpha), 0) << "box " << colour.toString();
        }
        EXPECT_LT (source.lastPainted.getBounds().getWidth(), c.width) << "a box's change is not a whole paint";

        // A whole-window repaint paints every kept picture whole again.
        window.repaint();
        held.clear();
        source.capture();
        EXPECT_EQ (source.lastPainted.getBounds(), whole);
        source.stop();
    }
}

TEST_F (WindowFrameSourceTest, AfterAWholeWindowRepaintEveryKeptPictureReusedForAPartialChangeIsPaintedWholeFirst)
{
    // Three kept pictures, then the whole window changes and its box changes frame after frame,
    // while the take still holds the two newest pictures: each partial change reuses the third,
    // in turn each of those held when the whole window changed.
    WithABox window;
    show (window);
    for (const bool alpha : { true, false })
    {
        SCOPED_TRACE (alpha ? "alpha" : "opaque");
        window.background = juce::Colour (0x80204060);
        window.box.colour = juce::Colours::red;
        WindowFrameSource source (window.getPeer()->getNativeHandle());
        source.onlyChanges = true;
        std::deque<juce::Image> held;
        ASSERT_TRUE (startKeeping (source, window, alpha, held));
        source.capture();
        for (const auto colour : { juce::Colours::yellow, juce::Colours::cyan })
        {
            window.box.colour = colour;
            window.box.repaint();
            source.capture(); // every picture still held: a new kept one
        }
        ASSERT_EQ (held.size(), 3u);
        std::set<const juce::uint8*> kept;
        for (const auto& p : held)
            kept.insert (juce::Image::BitmapData (p, juce::Image::BitmapData::readOnly).data);

        window.background = juce::Colour (0xff406020);
        window.repaint();
        const auto letGoOfAllButTheNewestTwo = [&held]
        { held.erase (held.begin(), held.end() - 2); };
        letGoOfAllButTheNewestTwo();
        source.capture();
        EXPECT_EQ (differingFromAWholePaint (window, held.back(), alpha), 0) << "the whole change";

        for (const auto colour : { juce::Colours::magenta, juce::Colours::white, juce::Colours::orange, juce::Colours::blue })
        {
            window.box.colour = colour;
            window.box.repaint();
            letGoOfAllButTheNewestTwo();
            source.capture();
            EXPECT_EQ (kept.count (juce::Image::BitmapData (held.back(), juce::Image::BitmapData::readOnly).data), 1u) << "a kept picture reused";
            EXPECT_EQ (differingFromAWholePaint (window, held.back(), alpha), 0) << "box " << colour.toString();
        }
        source.stop();
    }
}

TEST_F (WindowFrameSourceTest, AsManyPicturesAsATakeHoldsInFlightAreStillPaintedOnlyWhereTheWindowChanged)
{
    WithABox window;
    show (window);
    WindowFrameSource source (window.getPeer()->getNativeHandle());
    source.onlyChanges = true;
    // A take holds the hand-off's queue, the picture being encoded and the slot grid's held one
    // and the next waiting for its slot.
    const size_t inFlight = VideoPictureHandOff::kDepth + 3;
    std::deque<juce::Image> held;
    juce::String error;
    ASSERT_TRUE (source.start (
        window.getLocalBounds(), 200, 120, 30, true, [&] (const juce::Image& p, double)
        {
            held.push_back (p);
            if (held.size() > inFlight)
                held.pop_front(); },
        error));
    source.capture();

    const auto colours = { juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta, juce::Colours::white };
    for (int frame = 0; frame < 3 * (int) inFlight; ++frame)
    {
        window.box.colour = colours.begin()[frame % 4];
        window.box.repaint();
        source.capture();
        if (frame > (int) inFlight)
            EXPECT_LT (source.lastPainted.getBounds().getWidth(), 200) << "frame " << frame << " was painted whole";
    }
    source.stop();
}

TEST_F (WindowFrameSourceTest, AFrameWithNoChangeDeliversNothingOrTheLastPictureAgainUnpainted)
{
    // Live output offers nothing new; a video take gets the picture it has again, for its slot.
    for (const bool repeat : { false, true })
    {
        SCOPED_TRACE (repeat ? "repeating" : "not repeating");
        WithABox window;
        show (window);
        WindowFrameSource source (window.getPeer()->getNativeHandle());
        source.onlyChanges = true;
        source.repeatUnchanged = repeat;
        std::vector<juce::Image> delivered;
        ASSERT_TRUE (startKeeping (source, window, true, delivered));
        source.capture();
        ASSERT_EQ (delivered.size(), 1u);
        const int paintsBefore = window.paints;
        source.capture();
        source.capture();
        EXPECT_EQ (window.paints, paintsBefore);
        ASSERT_EQ (delivered.size(), repeat ? 3u : 1u);
        for (const auto& p : delivered)
            EXPECT_EQ (p.getPixelData(), delivered[0].getPixelData()) << "the same picture, not a copy";

        // The box changes: a picture with it comes, painted about the box alone.
        window.box.colour = juce::Colours::yellow;
        window.box.repaint();
        delivered.clear(); // the take let go of the first picture
        source.capture();
        ASSERT_EQ (delivered.size(), 1u);
        EXPECT_EQ (delivered[0].getPixelAt (40, 45), juce::Colours::yellow);
        EXPECT_LT (source.lastPainted.getBounds().getWidth(), 200) << source.lastPainted.getBounds().toString();
    }
}

TEST_F (WindowFrameSourceTest, TwoSourcesOfOneWindowEachSeeEveryChangeAndTheLastOneRemovesTheHook)
{
    WithABox window;
    show (window);
    {
        WindowChanges first (window), second (window);
        EXPECT_TRUE (first.watching());
        EXPECT_TRUE (second.watching());
        EXPECT_TRUE (first.take().everything);
        EXPECT_TRUE (second.take().everything);
        window.box.repaint();
        const auto a = first.take();
        EXPECT_FALSE (a.everything);
        EXPECT_EQ (a.areas.getBounds(), window.box.getBounds());
        EXPECT_EQ (second.take().areas.getBounds(), window.box.getBounds());
        EXPECT_TRUE (first.take().areas.isEmpty()) << "taken once";
    }
    EXPECT_EQ (window.getCachedComponentImage(), nullptr);

    // A window that holds a cached image of its own is left alone and reported whole.
    window.setBufferedToImage (true);
    WindowChanges watch (window);
    EXPECT_FALSE (watch.watching());
    window.box.repaint();
    EXPECT_TRUE (watch.take().everything);
    EXPECT_TRUE (watch.take().everything);
    window.setBufferedToImage (false);
}
