/*
 * Tests LessonSocket against a real relay process: opening, exchanging text, refusals, closing
 * from either end, logging and memory use. A test usually attaches a Calls record to a socket,
 * opens it, and pumps the message loop until a condition holds, because the callbacks arrive as
 * messages on that loop. It then compares the counted callbacks with the relay's own record of
 * frames and close codes. Where a callback must not come, or not come twice, the test keeps
 * pumping for a while before it checks. The fixture starts a relay for each test, so those records
 * begin empty.
 */
#include "lesson/LessonSocket.h"

#include "LessonRelay.h"
#include "lesson/LessonProtocol.h"
#include "support/AllocationCounter.h"
#include "support/CapturedLog.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Everything a socket called back, counted on the message thread. */
struct Calls
{
    // Needs no lock: the callbacks and the test's checks both run on the message thread.
    int opened = 0, closed = 0;
    juce::StringArray messages;
};

// Call this before open(), or early callbacks go uncounted. The callbacks share ownership of the
// record, so a test can still read it after destroying the socket.
std::shared_ptr<Calls> record (LessonSocket& socket)
{
    auto calls = std::make_shared<Calls>();
    socket.onOpen = [calls]
    { ++calls->opened; };
    socket.onClosed = [calls]
    { ++calls->closed; };
    socket.onMessage = [calls] (const juce::String& text)
    { calls->messages.add (text); };
    return calls;
}

/** Runs the message loop for a while so that late callbacks, if any were coming, arrive. */
void settle (int ms = 300)
{
    // The condition never holds, so the pump runs for its full time; its result carries no
    // information here.
    pumpMessagesUntil ([]
                       { return false; },
                       ms);
}

bool hasJoinReply (const Calls& calls)
{
    // Matches on text and ignores the ref, so an "ok" reply to something else would count too.
    // Callers use it while joins are all that the sockets have sent.
    for (const auto& m : calls.messages)
        if (m.contains ("\"phx_reply\"") && m.contains ("\"ok\""))
            return true;
    return false;
}

constexpr const char* kTopic = "realtime:lesson-SOCK1";

class LessonSocketTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a relay
    // without ports.
    void SetUp() override { ASSERT_TRUE (relay.isRunning()); }

    /** Opens a socket to the relay and waits until it is open. */
    std::shared_ptr<Calls> openToRelay (LessonSocket& socket)
    {
        auto calls = record (socket);
        socket.open (relay.socketUrl());
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions work only in functions
        // returning void. A failed open is reported and the caller carries on.
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->opened == 1; }));
        return calls;
    }

    // A distinctive value, so that searching the log for it cannot match by chance.
    LessonRelay relay { "SECRET-relay-key-0123456789" };
};
} // namespace

TEST_F (LessonSocketTest, ExchangesTextFramesThroughTheRelay)
{
    LessonSocket teacher, student;
    auto teacherCalls = openToRelay (teacher);
    auto studentCalls = openToRelay (student);

    const auto join = LessonProtocol::joinFrame (kTopic);
    teacher.send (join);
    student.send (join);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return hasJoinReply (*teacherCalls) && hasJoinReply (*studentCalls); }));

    const auto ping = LessonProtocol::broadcastFrame (kTopic, "ping", LessonProtocol::object ({ { "t0", 42.5 } }), 2);
    teacher.send (ping);
    // The join reply is message 0, so the relayed ping is the second message, at index 1.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return studentCalls->messages.size() == 2; }));

    const auto relayed = juce::JSON::parse (studentCalls->messages[1]);
    EXPECT_EQ (relayed["event"].toString(), "broadcast");
    EXPECT_EQ (relayed["payload"]["event"].toString(), "ping");
    EXPECT_DOUBLE_EQ ((double) relayed["payload"]["payload"]["t0"], 42.5);

    // What left the socket is exactly what was sent, as one text frame each.
    const auto texts = relay.textsReceived();
    // Two joins and one ping make 3. The two join texts are identical, so index 0 holds whichever
    // socket's join came first.
    EXPECT_EQ (texts.size(), 3);
    EXPECT_EQ (texts.indexOf (join), 0);
    EXPECT_TRUE (texts.contains (ping));
    EXPECT_EQ (teacherCalls->closed + studentCalls->closed, 0);
}

TEST_F (LessonSocketTest, SendsQueuedBeforeTheOpenLeaveAfterIt)
{
    LessonSocket socket;
    auto calls = record (socket);
    socket.open (relay.socketUrl());
    // No pumping happens between open() and these sends, so the test has not yet seen onOpen when
    // they are queued.
    socket.send (LessonProtocol::joinFrame (kTopic));
    socket.send (LessonProtocol::heartbeatFrame (2));

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return calls->messages.size() == 2; }));
    // The join frame carries ref 1 and the heartbeat was given 2, so the replies show that the
    // queue kept its order.
    EXPECT_EQ (juce::JSON::parse (calls->messages[0])["ref"].toString(), "1");
    EXPECT_EQ (juce::JSON::parse (calls->messages[1])["ref"].toString(), "2");
    EXPECT_EQ (calls->opened, 1);
}

TEST_F (LessonSocketTest, RefusedOrFailedConnectionsEndInOneClose)
{
    const auto base = "ws://127.0.0.1:" + juce::String (relay.port());
    juce::StreamingSocket probe;
    // Port 0 lets the system choose a free port. Once the probe is closed, nothing listens there,
    // which gives the last address below a refused connection.
    probe.createListener (0, "127.0.0.1");
    const auto closedPort = probe.getBoundPort();
    probe.close();

    // In order: a wrong key, another protocol version, another path, no key at all, and a port
    // without a listener. The first four reach the relay and fail at the upgrade; the last fails
    // at the connection.
    const juce::String urls[] {
        LessonProtocol::socketUrl ("http://127.0.0.1:" + juce::String (relay.port()), "wrong-key"),
        base + "/realtime/v1/websocket?apikey=" + relay.key() + "&vsn=2.0.0",
        base + "/realtime/v1/other?apikey=" + relay.key() + "&vsn=1.0.0",
        base + "/realtime/v1/websocket?vsn=1.0.0",
        LessonProtocol::socketUrl ("http://127.0.0.1:" + juce::String (closedPort), relay.key()),
    };
    for (const auto& url : urls)
    {
        // Keeps the key out of the test output when a check fails.
        SCOPED_TRACE (url.replace (relay.key(), "<key>"));
        LessonSocket socket;
        auto calls = record (socket);
        socket.open (url);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->closed > 0; }));
        // The wait above ends at the first close; this gives a second one time to show up in the
        // count.
        settle();
        EXPECT_EQ (calls->opened, 0);
        EXPECT_EQ (calls->closed, 1);
        EXPECT_TRUE (calls->messages.isEmpty());
    }
}

TEST_F (LessonSocketTest, AddressesThatDoNotParseOpenNothing)
{
    // Covers scheme, host, port, brackets, user names, blanks and fragments. Port 65536 is one
    // past the largest valid port; 65535 is accepted in the list further down.
    const char* bad[] { "", "https://host/x", "ws://", "ws:///path", "ws://host:/x", "ws://host:0/x", "ws://host:65536/x", "ws://host:12a/x", "ws://user@host/x", "ws://ho st/x", "ws://host/x y", "ws://[::1/x", "ws://[zz]/x", "ws://host/x#frag", "ws://host:80:80/x" };
    for (const auto* url : bad)
    {
        SCOPED_TRACE (url);
        EXPECT_FALSE (LessonSocket::parseAddress (url).has_value());

        LessonSocket socket;
        auto calls = record (socket);
        socket.open (url);
        EXPECT_FALSE (socket.hasConnection());
        socket.send ("dropped");
        // Runs whatever open() or send() may have posted, so that a callback for the bad address
        // would be counted.
        ASSERT_TRUE (runPostedMessages());
        EXPECT_EQ (calls->opened + calls->closed, 0);
    }

    struct Good
    {
        const char* url;
        bool secure;
        const char* host;
        int port;
        const char* target;
    };
    const Good good[] {
        { "ws://127.0.0.1:4000/realtime/v1/websocket?apikey=k&vsn=1.0.0", false, "127.0.0.1", 4000, "/realtime/v1/websocket?apikey=k&vsn=1.0.0" },
        { "WSS://abc.example.co/realtime", true, "abc.example.co", 443, "/realtime" },
        { "ws://host", false, "host", 80, "/" },
        { "ws://host?q=1", false, "host", 80, "/?q=1" },
        { "wss://[::1]:8443/x", true, "::1", 8443, "/x" },
        { "ws://host:65535", false, "host", 65535, "/" },
    };
    for (const auto& g : good)
    {
        SCOPED_TRACE (g.url);
        const auto address = LessonSocket::parseAddress (g.url);
        ASSERT_TRUE (address.has_value());
        EXPECT_EQ (address->secure, g.secure);
        EXPECT_EQ (address->host, g.host);
        EXPECT_EQ (address->port, g.port);
        EXPECT_EQ (address->target, g.target);
    }
}

TEST_F (LessonSocketTest, CloseWhileConnectingCallsNothingBack)
{
    // A listener that takes the connection but never answers the upgrade.
    juce::StreamingSocket silent;
    // The system completes the TCP connection for a listening socket even before it is accepted,
    // so a client can get as far as sending its upgrade request.
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const auto silentUrl = "ws://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/realtime/v1/websocket";

    enum class When
    {
        atOnce,
        duringUpgrade
    };
    // Closes at two stages: straight after open(), whatever the attempt has reached by then, and
    // once the upgrade request is known to have arrived.
    for (const auto when : { When::atOnce, When::duringUpgrade })
    {
        SCOPED_TRACE ((int) when);
        LessonSocket socket;
        auto calls = record (socket);
        socket.open (silentUrl);

        std::unique_ptr<juce::StreamingSocket> accepted;
        if (when == When::duringUpgrade)
        {
            ASSERT_EQ (silent.waitUntilReady (true, 5000), 1);
            accepted.reset (silent.waitForNextConnection());
            ASSERT_NE (accepted, nullptr);
            ASSERT_EQ (accepted->waitUntilReady (true, 5000), 1); // the upgrade request arrived
        }
        socket.close();
        EXPECT_FALSE (socket.hasConnection());

        if (accepted != nullptr)
        {
            // The connection is really given up: the listener's end reads to its end.
            char buffer[4096];
            int got = 1;
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            // A quiet 100 ms leaves got at 1 and the loop goes on. The first read takes the
            // upgrade request; after that 0 means end of stream and a negative value an error, and
            // both end the loop. If the connection stayed open, got would still be positive at the
            // deadline.
            while (got > 0 && juce::Time::getMillisecondCounter() < deadline)
                got = accepted->waitUntilReady (true, 100) == 1 ? accepted->read (buffer, sizeof (buffer), false) : 1;
            EXPECT_LE (got, 0);
        }

        // The same object connects again; callbacks of the old connection would arrive first.
        socket.open (relay.socketUrl());
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->opened == 1; }));
        settle();
        EXPECT_EQ (calls->opened, 1);
        EXPECT_EQ (calls->closed, 0);

        // Otherwise the next round could accept this old connection instead of its own and wait on
        // the wrong one.
        if (when == When::atOnce)
        {
            // Take the abandoned attempt off the listener's queue, if it got that far.
            if (silent.waitUntilReady (true, 0) == 1)
                std::unique_ptr<juce::StreamingSocket> (silent.waitForNextConnection());
        }
    }
}

TEST_F (LessonSocketTest, ServerCloseOrDropEndsInOneCloseEvenWithSendsAfter)
{
    enum class Ending
    {
        normalClose,
        drop
    };
    // A normal close sends a close frame with code 1000, while a drop ends the connection without
    // one; the socket must report both in the same way.
    for (const auto ending : { Ending::normalClose, Ending::drop })
    {
        SCOPED_TRACE ((int) ending);
        LessonSocket socket;
        auto calls = openToRelay (socket);

        if (ending == Ending::normalClose)
            relay.closeAll (1000);
        else
            relay.dropAll();

        // Sends racing the end fail (or are dropped) without a second report.
        for (int i = 0; i < 50; ++i)
            socket.send (LessonProtocol::heartbeatFrame (i + 1));

        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->closed > 0; }));
        // This send comes after onClosed has run, unlike the 50 above, which may still meet a live
        // connection.
        socket.send (LessonProtocol::heartbeatFrame (99));
        settle();
        EXPECT_EQ (calls->closed, 1);
        EXPECT_EQ (calls->opened, 1);
    }
}

TEST_F (LessonSocketTest, ASendErrorEndsInOneCloseThoughTheReadFailsToo)
{
    LessonSocket socket;
    auto calls = openToRelay (socket);

    // Fill the connection until a write waits, then reset it: the waiting write fails first and
    // the read in progress after it.
    relay.stall();
    // 400 sends of 60000 characters come to 24 MB, which is meant to exceed what the connection
    // buffers once the relay has stopped reading.
    const auto big = juce::String::repeatedString ("x", 60000);
    for (int i = 0; i < 400; ++i)
        socket.send (big);
    // Gives the I/O thread time to write until it blocks; dropping too early would leave no write
    // waiting.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    relay.dropAll();

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return calls->closed > 0; }));
    settle();
    EXPECT_EQ (calls->closed, 1);
}

TEST_F (LessonSocketTest, SkipsBinaryMessagesBetweenTextMessages)
{
    LessonSocket socket;
    auto calls = openToRelay (socket);

    relay.inject ("first");
    // The length is given because the data starts with a zero byte: 3 raw bytes and 13 of JSON
    // make 16. The JSON part would look like a message if binary frames were handed on.
    relay.injectBinary (juce::MemoryBlock ("\x00\x01\xff{\"event\":\"x\"}", 16));
    relay.inject (juce::String (juce::CharPointer_UTF8 ("second \xc3\xa9")));
    relay.inject ("");
    relay.inject ("third");

    // Messages keep their order, so once the last one is here the earlier ones have been delivered
    // or skipped.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return calls->messages.contains ("third"); }));
    const juce::StringArray expected { "first", juce::String (juce::CharPointer_UTF8 ("second \xc3\xa9")), "", "third" };
    // Joined, the list reads "first|second é||third". The double bar shows that the empty message
    // was delivered, and an extra binary message would show up as another entry.
    EXPECT_EQ (calls->messages.joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_EQ (calls->closed, 0);
}

TEST_F (LessonSocketTest, ClosesWithNormalClosure)
{
    enum class How
    {
        close,
        destroy
    };
    for (const auto how : { How::close, How::destroy })
    {
        SCOPED_TRACE ((int) how);
        // The relay lives through both rounds and its list of codes keeps growing, so the wait
        // looks for growth beyond this count rather than for a fixed size.
        const auto endedBefore = relay.closeCodes().size();
        auto socket = std::make_unique<LessonSocket>();
        auto calls = openToRelay (*socket);

        if (how == How::close)
            socket->close();
        else
            socket.reset();

        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return relay.closeCodes().size() > endedBefore; }));
        EXPECT_EQ (relay.closeCodes().getLast(), 1000);
        settle (100);
        // A close the owner asked for is not reported back through onClosed, and neither is
        // destruction.
        EXPECT_EQ (calls->closed, 0);
    }
}

TEST_F (LessonSocketTest, DestroyingTheSocketDropsCallbacksInFlight)
{
    auto socket = std::make_unique<LessonSocket>();
    auto calls = openToRelay (*socket);

    for (int i = 0; i < 20; ++i)
        relay.inject ("frame " + juce::String (i));
    relay.closeAll (1000);

    // Let the I/O thread receive everything and post it, without running the posts.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Sleeps instead of pumping on purpose: pumping would deliver the callbacks that have to be
    // still pending when the socket goes.
    while (relay.openConnections() > 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // The relay's count reaching 0 says nothing about this side, so the I/O thread gets a little
    // longer to read and post.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    socket.reset();
    // The posts left behind now run with the socket gone. They must neither touch it nor reach the
    // record, which the test still holds.
    ASSERT_TRUE (runPostedMessages());
    settle (100);
    EXPECT_TRUE (calls->messages.isEmpty());
    EXPECT_EQ (calls->closed, 0);
}

TEST_F (LessonSocketTest, LogsTheHostButNeverTheKey)
{
    CapturedLog log;
    {
        LessonSocket socket;
        auto calls = record (socket);
        // The changed version makes the relay refuse the upgrade, so the socket has a failure to
        // log while it holds an address with the key in it.
        socket.open (relay.socketUrl().replace ("vsn=1.0.0", "vsn=9"));
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->closed == 1; }));
    }

    const auto lines = log.lines();
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE (lines.isEmpty());
    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.contains (relay.key())) << "the key reached the log";
        EXPECT_FALSE (line.contains ("apikey"));
    }
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Lesson: connection to 127.0.0.1 ended"));
}

// The relay stands in for the hosted service in the lesson tests: its controls must do what they say.
TEST_F (LessonSocketTest, RelayAnswersJoinsAsToldAndHoldsBroadcastsInOrder)
{
    struct Case
    {
        const char* mode;
        const char* status; // "" = no reply
    };
    // "ok" comes last so that the relay is left answering joins normally for the second half of
    // the test.
    const Case cases[] { { "refuse", "error" }, { "ignore", "" }, { "ok", "ok" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        relay.setJoinMode (c.mode);
        LessonSocket socket;
        auto calls = openToRelay (socket);
        socket.send (LessonProtocol::joinFrame (kTopic));
        socket.send (LessonProtocol::heartbeatFrame (2)); // answered whatever the join mode
        // The heartbeat's reply has the topic "phoenix" and follows any join reply. Waiting for it
        // bounds the "ignore" case, where no join reply ever comes.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return calls->messages.joinIntoString ("\n").contains ("\"phoenix\""); }));
        const auto first = juce::JSON::parse (calls->messages[0]);
        if (juce::String (c.status).isEmpty())
        {
            EXPECT_EQ (calls->messages.size(), 1);
            EXPECT_EQ (first["topic"].toString(), "phoenix");
        }
        else
        {
            EXPECT_EQ (first["ref"].toString(), "1");
            EXPECT_EQ (first["payload"]["status"].toString(), c.status);
        }
    }

    LessonSocket sender, receiver;
    auto senderCalls = openToRelay (sender);
    auto receiverCalls = openToRelay (receiver);
    sender.send (LessonProtocol::joinFrame (kTopic));
    receiver.send (LessonProtocol::joinFrame (kTopic));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return hasJoinReply (*senderCalls) && hasJoinReply (*receiverCalls); }));

    relay.pause();
    for (int i = 0; i < 5; ++i)
        sender.send (LessonProtocol::broadcastFrame (kTopic, "ping", LessonProtocol::object ({ { "t0", i } }), 2 + i));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return relay.textsReceived().size() >= 11; }));
    settle (200);
    EXPECT_EQ (receiverCalls->messages.size(), 1); // the join reply only
    relay.resume();

    // The join reply and the 5 released pings make 6, so ping i is at index i + 1.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return receiverCalls->messages.size() == 6; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((int) juce::JSON::parse (receiverCalls->messages[i + 1])["payload"]["payload"]["t0"], i);
    EXPECT_EQ (senderCalls->messages.size(), 1); // a sender never hears its own broadcasts

    // Delayed relaying: the relay's record shows the frame leaving at least that much later.
    relay.setDelayMs (300);
    sender.send (LessonProtocol::broadcastFrame (kTopic, "pong", LessonProtocol::object ({ { "sid", "d1" } }), 9));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return receiverCalls->messages.size() == 7; }));
    double inAt = 0.0, outAt = 0.0;
    for (const auto& frame : relay.frames())
    {
        // The text appears twice in the record, once coming in from the sender and once going out
        // to the receiver. The conditional picks which of the two times to set.
        if (frame["text"].toString().contains ("\"d1\""))
            (frame["dir"] == "in" ? inAt : outAt) = (double) frame["t"];
    }
    // Both times come from the relay's own clock: a frame in at 1000 ms has to leave at 1300 ms or
    // later. Delays on the test's side play no part.
    EXPECT_GE (outAt - inAt, 300.0);
}

/** Two sockets in one lesson channel, the teacher's messages reaching the student. */
class LessonSocketExchange
{
public:
    // Returns with both sockets joined, so each record already holds one message, the join reply.
    explicit LessonSocketExchange (LessonRelay& relay)
    {
        teacherCalls = record (teacher);
        studentCalls = record (student);
        teacher.open (relay.socketUrl());
        student.open (relay.socketUrl());
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return teacherCalls->opened == 1 && studentCalls->opened == 1; }));
        teacher.send (LessonProtocol::joinFrame (kTopic));
        student.send (LessonProtocol::joinFrame (kTopic));
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return hasJoinReply (*teacherCalls) && hasJoinReply (*studentCalls); }));
    }

    /** The teacher sends `count` messages, each once the previous one has arrived. */
    void oneByOne (int count, const juce::String& text)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto before = studentCalls->messages.size();
            teacher.send (text);
            // ASSERT leaves this method only; the calling test continues and has to notice the
            // failure by its own checks.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return studentCalls->messages.size() == before + 1; }));
        }
    }

    LessonSocket teacher, student;
    std::shared_ptr<Calls> teacherCalls, studentCalls;
};

TEST_F (LessonSocketTest, AMessageAllocatesNothingButTheTextHandedOut)
{
    // Each message starts reads and writes on the I/O thread and crosses two threads; once warm,
    // the socket reuses the memory of all of them. What stays is the text handed to onMessage
    // (the student's String) and the message loop's own queue on the I/O thread's post.
    LessonSocketExchange lesson (relay);
    const auto ping = LessonProtocol::broadcastFrame (kTopic, "ping", LessonProtocol::object ({ { "t0", 42.5 } }), 2);
    // Warms up the buffers, so that their first growth is not counted below.
    lesson.oneByOne (20, ping);

    const auto count = [&] (int messages)
    {
        // One counter covers the whole process and the other this thread, so their difference is
        // what the other threads allocated. The relay is a separate process and does not enter
        // into it.
        ScopedProcessAllocationCount everywhere;
        ScopedAllocationCount here;
        lesson.oneByOne (messages, ping);
        return std::pair { here.count(), everywhere.count() - here.count() };
    };

    // The runs differ by 200 messages. Subtracting them cancels whatever a run costs once: with 60
    // and 260 allocations, each message accounts for (260 - 60) / 200 = 1.
    const auto [hereFew, elsewhereFew] = count (50);
    const auto [hereMany, elsewhereMany] = count (250);
    // Converts before subtracting, as an unsigned difference would wrap if the longer run
    // allocated less.
    const auto perMessage = [] (std::size_t many, std::size_t few)
    { return ((double) many - (double) few) / 200.0; };

    // One allocation per message is expected on each side; the 0.1 leaves room for 20 stray ones
    // over the 200 messages.
    EXPECT_LE (perMessage (hereMany, hereFew), 1.1) << "on the message thread";
    EXPECT_LE (perMessage (elsewhereMany, elsewhereFew), 1.1) << "on the I/O thread";
}

TEST_F (LessonSocketTest, ABurstOfSendsLeavesInOrder)
{
    // More than the outbox first holds, sent while earlier ones are still leaving.
    LessonSocketExchange lesson (relay);
    const auto before = lesson.studentCalls->messages.size();
    // No pumping between the sends, so the queue fills faster than the test takes anything in. The
    // payload carries the number 0 to 39 by which the order is checked.
    for (int i = 0; i < 40; ++i)
        lesson.teacher.send (LessonProtocol::broadcastFrame (kTopic, "n", LessonProtocol::object ({ { "i", i } }), 3 + i));

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return lesson.studentCalls->messages.size() == before + 40; }));
    // The join reply came before the burst, so before is the index of the burst's first message.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ ((int) juce::JSON::parse (lesson.studentCalls->messages[(int) before + i])["payload"]["payload"]["i"], i);
}
