/*
 * Checks camera naming, opening, frame hand-over and node choice without a real camera. Captures
 * that only note their calls go to a CameraOpener, and waitable events hold one of them inside
 * start() or stop(), so that the order of the others is forced rather than left to timing.
 * CameraFrameSlot is tried from one thread and then from four at once. V4l2CameraCapture is given
 * a temporary folder or a made-up node list. The notes are shared between threads under their own
 * lock and must outlive the opener.
 */
#include "platform/CameraCapture.h"
#include "platform/CameraFrameSlot.h"
#include "platform/CameraOpener.h"
#include "platform/V4l2CameraCapture.h"

#include "support/CapturedLog.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A repeated name is numbered from its second appearance on, and an empty one counts as "Camera".
// In the fifth case a device really named "Camera" comes first, so the empty name after it becomes
// "Camera (2)".
TEST (CameraCapture, DisplayNamesNumberRepeatsAndNameTheNameless)
{
    struct Case
    {
        juce::StringArray devices, shown;
    };
    const Case cases[] {
        { {}, {} },
        { { "Desk" }, { "Desk" } },
        { { "Desk", "Desk" }, { "Desk", "Desk (2)" } },
        { { "", "", "" }, { "Camera", "Camera (2)", "Camera (3)" } },
        { { "A", "B", "A", "Camera", "" }, { "A", "B", "A (2)", "Camera", "Camera (2)" } },
        { { "Desk", "desk" }, { "Desk", "desk" } }, // exact comparison
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.devices.joinIntoString ("|"));
        EXPECT_EQ (CameraCapture::displayNames (c.devices), c.shown);
    }
}

namespace
{
/** A capture that notes the order in which it is started, asked to stop, stopped and destroyed. */
class NotedCapture final : public CameraCapture
{
public:
    // Written by whichever thread starts, stops or destroys a capture and read by the test, so the
    // members below need `lock` held. Several captures share one Notes and are told apart by their
    // ids.
    struct Notes
    {
        std::mutex lock;
        std::vector<int> stops, deaths;
        std::vector<std::thread::id> threads;
        std::vector<std::string> events; // "start 1", "stop 2": starts and stops in their order
        int stopRequests = 0;
    };

    enum class Held
    {
        inStop,
        inStart
    };

    /** With `hold`, stop() (or start(), as `where` says) signals `entered` and waits for `hold`. */
    NotedCapture (int captureId, Notes& sharedNotes, juce::WaitableEvent* holdIt = nullptr, juce::WaitableEvent* enteredIt = nullptr, Held where = Held::inStop)
        : id (captureId)
        , notes (sharedNotes)
        , hold (holdIt)
        , entered (enteredIt)
        , held (where)
    {
    }

    ~NotedCapture() override
    {
        const std::scoped_lock guard (notes.lock);
        notes.deaths.push_back (id);
    }

    bool start (int, ErrorCallback) override
    {
        // Wait before taking the lock, or the test and the other captures could note nothing
        // meanwhile. The entry is made after the wait, so "start 1" means the start was let
        // through, not just called.
        if (held == Held::inStart)
            waitAtTheGate();
        const std::scoped_lock guard (notes.lock);
        notes.events.push_back ("start " + std::to_string (id));
        return true;
    }
    // Counts without going through the gate, so a request to stop does not wait for `hold` even on
    // a capture held in stop().
    void requestStop() override
    {
        const std::scoped_lock guard (notes.lock);
        ++notes.stopRequests;
    }
    void stop() override
    {
        if (held == Held::inStop)
            waitAtTheGate();
        const std::scoped_lock guard (notes.lock);
        notes.stops.push_back (id);
        notes.threads.push_back (std::this_thread::get_id());
        notes.events.push_back ("stop " + std::to_string (id));
    }
    bool isRunning() const override { return false; }
    juce::uint64 frameCount() const override { return 0; }
    juce::Image latestFrame() const override { return {}; }

private:
    // Signals before it waits, because the tests wait for `entered` before they signal `hold`. The
    // wait ends by itself after 10 seconds, so a test that fails early cannot block the opener's
    // thread for good.
    void waitAtTheGate()
    {
        if (entered != nullptr)
            entered->signal();
        if (hold != nullptr)
            hold->wait (10000);
    }

    const int id;
    // Borrowed, like the two events below: the test must keep them alive until this capture no
    // longer uses them.
    Notes& notes;
    juce::WaitableEvent* hold;
    juce::WaitableEvent* entered;
    const Held held;
};

// Polls every 10 ms for at most 500 rounds, about 5 seconds. The check after the loop decides the
// result, so a condition met during the last sleep still counts.
bool waitUntil (std::function<bool()> condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        juce::Thread::sleep (10);
    return condition();
}
} // namespace

TEST (CameraOpener, StopsAndDestroysTheRetiredMostRecentFirstOffTheCallersThread)
{
    NotedCapture::Notes notes;
    juce::WaitableEvent firstMayStop;
    // Declared after the notes and the event so that it is destroyed before them, while its
    // captures may still use both.
    CameraOpener opener ({});

    opener.retire (nullptr); // ignored
    EXPECT_EQ (opener.retiring(), 0);

    juce::WaitableEvent firstStopping;
    opener.retire (std::make_unique<NotedCapture> (1, notes, &firstMayStop, &firstStopping));
    // Capture 1 must be inside stop() before the others are retired. If it were still waiting, the
    // later ones would be taken ahead of it and the order below would not hold.
    ASSERT_TRUE (firstStopping.wait (10000));
    EXPECT_EQ (opener.retiring(), 1) << "one being stopped counts as waiting";
    // While the first one stops, three more wait.
    for (int id = 2; id <= 4; ++id)
        opener.retire (std::make_unique<NotedCapture> (id, notes));
    EXPECT_EQ (opener.retiring(), 4);
    EXPECT_EQ (opener.waiting(), 0) << "retired captures are no opens";
    firstMayStop.signal();
    ASSERT_TRUE (waitUntil ([&]
                            { return opener.retiring() == 0; }));

    const std::scoped_lock guard (notes.lock);
    EXPECT_EQ (notes.stopRequests, 4) << "each asked to stop when retired";
    // Capture 1 was already under way; of the waiting 2, 3 and 4 the latest goes first, which
    // gives 1, 4, 3, 2.
    EXPECT_EQ (notes.stops, (std::vector<int> { 1, 4, 3, 2 }));
    EXPECT_EQ (notes.deaths, (std::vector<int> { 1, 4, 3, 2 }));
    for (const auto thread : notes.threads)
        EXPECT_NE (thread, std::this_thread::get_id());
}

TEST (CameraOpener, DestroyingItFinishesTheRetiredStillWaiting)
{
    NotedCapture::Notes notes;
    // Lives outside the inner block because capture 1 may still be waiting on it while the opener
    // is being destroyed.
    juce::WaitableEvent firstMayStop;
    {
        CameraOpener opener ({});
        juce::WaitableEvent firstStopping;
        opener.retire (std::make_unique<NotedCapture> (1, notes, &firstMayStop, &firstStopping));
        ASSERT_TRUE (firstStopping.wait (10000));
        opener.retire (std::make_unique<NotedCapture> (2, notes));
        // Open the gate before the block ends, or the opener's destructor would meet a stop() that
        // is held until its 10-second limit.
        firstMayStop.signal();
    }
    const std::scoped_lock guard (notes.lock);
    EXPECT_EQ (notes.stops, (std::vector<int> { 1, 2 })) << "each stopped before it dies";
    EXPECT_EQ (notes.deaths, (std::vector<int> { 1, 2 }));
}

TEST (CameraOpener, ACaptureRetiredWhileAnotherOpensStopsAfterThatOpenAndBeforeTheNext)
{
    // One thread opens and closes: a capture let go while a slow camera opens waits for that
    // open, then closes before the open queued behind it (which may be of the same camera).
    NotedCapture::Notes notes;
    juce::WaitableEvent firstMayStart, firstStarting;
    std::atomic<int> listings { 0 };
    CameraOpener opener ([&listings]
                         {
                             ++listings;
                             return juce::StringArray { "Desk" }; });
    const auto first = opener.open (std::make_unique<NotedCapture> (1, notes, &firstMayStart, &firstStarting, NotedCapture::Held::inStart), "Desk");
    ASSERT_TRUE (firstStarting.wait (10000));
    const auto second = opener.open (std::make_unique<NotedCapture> (2, notes), "Desk");
    opener.retire (std::make_unique<NotedCapture> (3, notes));
    EXPECT_EQ (opener.waiting(), 2);
    EXPECT_EQ (opener.retiring(), 1);

    firstMayStart.signal();
    ASSERT_TRUE (waitUntil ([&]
                            { return opener.waiting() == 0 && opener.retiring() == 0; }));
    {
        const std::scoped_lock guard (notes.lock);
        // Capture 3 was handed in last yet stops between the two starts, so a retired capture goes
        // ahead of a waiting open.
        EXPECT_EQ (notes.events, (std::vector<std::string> { "start 1", "stop 3", "start 2" }));
        EXPECT_EQ (notes.deaths, (std::vector<int> { 3 }));
        EXPECT_EQ (notes.stopRequests, 1) << "asked to stop when retired";
    }
    EXPECT_EQ (listings.load(), 2);

    // Both opened and given to their requesters; retired, each goes the same way.
    for (const auto* opening : { &first, &second })
    {
        auto result = (*opening)->take();
        ASSERT_TRUE (result.has_value());
        EXPECT_TRUE (result->error.isEmpty());
        opener.retire (std::move (result->capture));
    }
    ASSERT_TRUE (waitUntil ([&]
                            { return opener.retiring() == 0; }));
    const std::scoped_lock guard (notes.lock);
    auto deaths = notes.deaths;
    // Sorted because the order of 1 and 2 depends on timing: 1 may be gone before 2 is retired, or
    // both may be waiting and 2 goes first.
    std::sort (deaths.begin(), deaths.end());
    EXPECT_EQ (deaths, (std::vector<int> { 1, 2, 3 }));
}

TEST (CameraFrameSlot, CountsEveryPictureAndClearingKeepsTheCount)
{
    CameraFrameSlot slot;
    EXPECT_EQ (slot.count(), 0u);
    EXPECT_FALSE (slot.latest().isValid());

    juce::Image first (juce::Image::ARGB, 2, 2, true), second (juce::Image::ARGB, 3, 3, true);
    slot.publish (first);
    EXPECT_EQ (slot.count(), 1u);
    // Images compare equal when they share the same pixel data, so this asks for the very picture
    // that was published.
    EXPECT_EQ (slot.latest(), first);
    slot.publish (second);
    EXPECT_EQ (slot.count(), 2u);
    EXPECT_EQ (slot.latest(), second);

    slot.clear();
    EXPECT_FALSE (slot.latest().isValid());
    EXPECT_EQ (slot.count(), 2u) << "the count never goes back";
}

TEST (CameraFrameSlot, AFrameThreadPublishingWhileReadersCopyAndClearSeesEveryPictureWhole)
{
    // The capture's frame thread publishes numbered pictures while the message thread (here
    // two readers) copies the latest and reads its pixels, and a third clears now and then.
    // Under ThreadSanitizer any access to the slot or a picture outside the slot's hand-over
    // is reported.
    constexpr int kPictures = 2000;
    CameraFrameSlot slot;
    std::atomic<bool> done { false };

    std::thread frames ([&]
                        {
                            for (int i = 1; i <= kPictures; ++i)
                            {
                                juce::Image picture (juce::Image::ARGB, 4, 4, false);
                                // The number is split over two channels, low byte in red and the
                                // rest in green: 2000 is 0x7D0, so red is 208 and green 7. Full
                                // alpha keeps both exact, as an ARGB image stores its colours
                                // multiplied by alpha.
                                const auto stamp = juce::Colour ((juce::uint8) (i & 0xFF), (juce::uint8) ((i >> 8) & 0xFF), 0, (juce::uint8) 0xFF);
                                picture.clear (picture.getBounds(), stamp);
                                slot.publish (std::move (picture));
                            }
                            done = true; });

    std::atomic<int> failures { 0 };
    const auto reader = [&]
    {
        int newest = 0;
        juce::uint64 lastCount = 0;
        while (! done.load())
        {
            // Picture first, then count. The other way round, more pictures could arrive in
            // between and the number could rightly exceed count + 1.
            const auto picture = slot.latest();
            const auto count = slot.count();
            if (count < lastCount)
                ++failures; // the count never goes back
            lastCount = count;
            if (! picture.isValid())
                continue;
            // Every pixel of one picture carries the same stamp: no picture is seen half made.
            const auto first = picture.getPixelAt (0, 0);
            for (int y = 0; y < picture.getHeight(); ++y)
                for (int x = 0; x < picture.getWidth(); ++x)
                    if (picture.getPixelAt (x, y) != first)
                        ++failures;
            // Joins the two channels again: 208 + 256 * 7 is 2000. A picture may be seen just
            // before it is counted, so number 7 with a count of 6 passes, while number 8 would be
            // a failure.
            const int number = first.getRed() + 256 * first.getGreen();
            // A picture is counted once it is in: the count read after it is at least one less.
            if (number < 1 || number > kPictures || (juce::uint64) number > count + 1)
                ++failures;
            newest = std::max (newest, number);
        }
        return newest;
    };
    int newestSeen[2] {};
    std::thread readers[] { std::thread ([&]
                                         { newestSeen[0] = reader(); }),
                            std::thread ([&]
                                         { newestSeen[1] = reader(); }) };
    std::thread clearer ([&]
                         {
                             while (! done.load())
                             {
                                 slot.clear();
                                 std::this_thread::yield();
                             } });

    frames.join();
    for (auto& r : readers)
        r.join();
    clearer.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (slot.count(), (juce::uint64) kPictures);
    // The clearer may have run last and left the slot empty; a further picture must still go in
    // and be counted.
    slot.publish (juce::Image (juce::Image::ARGB, 1, 1, true));
    EXPECT_EQ (slot.count(), (juce::uint64) kPictures + 1);
    EXPECT_TRUE (slot.latest().isValid());
}

namespace
{
// Takes the place of the device folder. It is deleted with all it holds at the end of the scope,
// also when an ASSERT leaves the test early.
struct DeviceFolder
{
    DeviceFolder() { folder.createDirectory(); }
    ~DeviceFolder() { folder.deleteRecursively(); }

    juce::File folder = TestPaths::freshFolder ("dev");
};
} // namespace

TEST (V4l2CameraCapture, WithoutAVideoNodeNoCameraIsFound)
{
    DeviceFolder dev;
    dev.folder.getChildFile ("video-notes").replaceWithText ("not a node");
    dev.folder.getChildFile ("videox").replaceWithText ("not a node");
    dev.folder.getChildFile ("video3").replaceWithText ("a node that is no camera");
    EXPECT_TRUE (V4l2CameraCapture::listNodes (dev.folder).empty());

    const CapturedLog log;
    // The last failure told is remembered beyond a single capture object, so the same failure in
    // an earlier test could keep the expected line out of this log.
    V4l2CameraCapture::forgetToldFailure();
    V4l2CameraCapture capture (dev.folder);
    juce::StringArray errors;
    EXPECT_FALSE (capture.start (-1, [&errors] (const juce::String& message)
                                 { errors.add (message); }));
    EXPECT_EQ (errors, juce::StringArray ("No camera was found."));
    EXPECT_TRUE (log.lines().contains ("Camera: No camera was found."));

    // Tried again and again, the same failure is told once; every start still reports it.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (capture.start (-1, [&errors] (const juce::String& message)
                                     { errors.add (message); }));
    EXPECT_EQ (errors.size(), 6);
    EXPECT_EQ (log.lines().joinIntoString ("\n"), "Camera: No camera was found.");
    EXPECT_FALSE (capture.isRunning());
    EXPECT_FALSE (capture.latestFrame().isValid());
}

TEST (V4l2CameraCapture, ANodeThatMayNotBeOpenedIsNamedInOneSentence)
{
    // A folder stands for a node the process may not open, as root too (open says EISDIR).
    DeviceFolder dev;
    dev.folder.getChildFile ("video10").createDirectory();
    dev.folder.getChildFile ("video2").createDirectory();

    const auto nodes = V4l2CameraCapture::listNodes (dev.folder);
    ASSERT_EQ (nodes.size(), 2u);
    // As text "video10" would sort before "video2", so this shows that the numbers are compared.
    EXPECT_TRUE (nodes[0].path.endsWith ("video2")) << "in number order";
    EXPECT_TRUE (nodes[1].path.endsWith ("video10"));

    // The default, the second node and an index past the end: with no usable node, all three end
    // in the first node's problem.
    for (const int index : { -1, 1, 7 })
    {
        SCOPED_TRACE (index);
        V4l2CameraCapture capture (dev.folder);
        juce::StringArray errors;
        EXPECT_FALSE (capture.start (index, [&errors] (const juce::String& message)
                                     { errors.add (message); }));
        ASSERT_EQ (errors.size(), 1);
        const auto expectedNode = nodes[0].path; // no node may be chosen: the first one's problem is told
        EXPECT_TRUE (errors[0].startsWith ("Could not open the camera: " + expectedNode + " may not be opened (")) << errors[0];
        EXPECT_TRUE (errors[0].endsWith (").")) << errors[0];
        EXPECT_FALSE (capture.isRunning());
    }
}

TEST (V4l2CameraCapture, TheDefaultIsTheFirstNodeThatOpensAndAChoiceCountsOnlyUsableNodes)
{
    using Node = V4l2CameraCapture::Node;
    // The first node carries a problem and is not usable, so positions 1 to 3 count as usable
    // nodes 0 to 2.
    const std::vector<Node> nodes { { "/dev/video0", {}, "Permission denied" }, { "/dev/video1", "Capture card", {} }, { "/dev/video2", "Webcam", {} }, { "/dev/video3", "Second webcam", {} } };
    struct Case
    {
        const char* name;
        juce::StringArray streaming; // the nodes whose open succeeds
        int deviceIndex;
        // A position in `nodes`, not among the usable ones, or -1 for none: device index 1 means
        // /dev/video2, which is position 2.
        int chosen;
        const char* problemStart;
    };
    // In the second case index 3 is past the three usable nodes, so the default search runs and
    // takes position 1. A valid choice has no such fallback: index 0 is /dev/video1, its open
    // fails and the result is -1.
    const Case cases[] = {
        { "unreadable first node: the default is the next that streams", { "/dev/video2", "/dev/video3" }, -1, 2, "" },
        { "an index past the usable nodes: the default", { "/dev/video1" }, 3, 1, "" },
        { "a chosen node counts only usable ones", { "/dev/video1", "/dev/video2", "/dev/video3" }, 1, 2, "" },
        { "a chosen node that fails is not replaced", { "/dev/video3" }, 0, -1, "cannot stream /dev/video1" },
        { "nothing streams: the first problem is told", {}, -1, -1, "cannot stream /dev/video0" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray tried;
        juce::String problem;
        const int chosen = V4l2CameraCapture::chooseNode (
            nodes, c.deviceIndex, [&] (const Node& node)
            {
                                                              tried.add (node.path);
                                                              return c.streaming.contains (node.path) ? juce::String() : "cannot stream " + node.path; },
            problem);
        EXPECT_EQ (chosen, c.chosen) << c.name << " (tried " << tried.joinIntoString (", ") << ")";
        // An empty problemStart matches any text, so for the successful cases it is the next check
        // that demands an empty problem.
        EXPECT_TRUE (problem.startsWith (c.problemStart)) << c.name << ": " << problem;
        EXPECT_EQ (problem.isEmpty(), chosen >= 0) << c.name;
    }
}
