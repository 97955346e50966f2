#include "lesson/LessonClient.h"

#include "engine/midi/MidiTrack.h"
#include "online/BuildSettings.h"
#include "online/TonariumSupabase.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace LessonProtocol;

/** What the client sent and opened, and the handlers it bound, for the test to drive. */
struct Wire
{
    int linksMade = 0;
    juce::StringArray opened;
    juce::Array<juce::var> sent; // parsed frames
    LessonClient::Link* current = nullptr;
};

class FakeLink final : public LessonClient::Link
{
public:
    explicit FakeLink (Wire& w)
        : wire (w)
    {
        wire.current = this;
    }
    ~FakeLink() override
    {
        if (wire.current == this)
            wire.current = nullptr;
    }
    void open (const juce::String& url) override { wire.opened.add (url); }
    void send (const juce::String& text) override { wire.sent.add (juce::JSON::parse (text)); }
    void close() override
    {
        if (wire.current == this)
            wire.current = nullptr;
    }

private:
    Wire& wire;
};

juce::String joinReply (const juce::String& topic, const juce::String& status, const juce::String& ref = "1")
{
    return juce::JSON::toString (object ({ { "topic", topic },
                                           { "event", "phx_reply" },
                                           { "payload", object ({ { "status", status }, { "response", object ({}) } }) },
                                           { "ref", ref } }),
                                 true);
}

class LessonClientTest : public ::testing::Test
{
protected:
    void SetUp() override { BuildSettings::overrideSupabase ("https://127.0.0.1:9", "test-key"); }
    void TearDown() override { BuildSettings::overrideSupabase ({}, {}); }

    std::unique_ptr<LessonClient> makeClient()
    {
        LessonClient::Environment env;
        env.now = [this]
        { return clock; };
        env.wallClock = []
        { return 1.75e12; };
        env.makeLink = [this]
        {
            ++wire.linksMade;
            return std::unique_ptr<LessonClient::Link> (std::make_unique<FakeLink> (wire));
        };
        env.runTimer = false;
        auto c = std::make_unique<LessonClient> (track, env);
        c->onStateChange = [this, raw = c.get()]
        { states.push_back (raw->getState()); };
        return c;
    }

    /** Starts, opens and joins; the frames sent so far are forgotten. */
    void join (LessonClient& c, const juce::String& code = "ABCD12")
    {
        c.start (code);
        ASSERT_NE (wire.current, nullptr);
        wire.current->onOpen();
        wire.current->onMessage (joinReply (topicFor (code), "ok"));
        ASSERT_TRUE (c.isJoined());
        wire.sent.clear();
    }

    /** Advances the fake clock in 10 ms ticks. */
    void run (LessonClient& c, double ms)
    {
        for (double end = clock + ms; clock < end - 1e-9;)
        {
            clock += 10.0;
            c.tick();
        }
    }

    /** The bodies of the broadcasts of one event sent so far. */
    juce::Array<juce::var> sentBodies (const juce::String& event) const
    {
        juce::Array<juce::var> result;
        for (const auto& f : wire.sent)
            if (f["event"] == "broadcast" && f["payload"]["event"] == event)
                result.add (f["payload"]["payload"]);
        return result;
    }

    void deliver (const juce::String& topic, const juce::String& event, const juce::var& body)
    {
        ASSERT_NE (wire.current, nullptr);
        wire.current->onMessage (broadcastFrame (topic, event, body, 99));
    }

    /** The service's word on who is present: the whole list, or who came and went. Each entry is
        one socket: "key", or "key@ref" for one of several sockets of a key. */
    void present (const juce::String& topic, const juce::StringArray& joins, const juce::StringArray& leaves = {}, bool whole = false)
    {
        ASSERT_NE (wire.current, nullptr);
        const auto list = [] (const juce::StringArray& sockets)
        {
            std::map<juce::String, juce::Array<juce::var>> metas;
            for (const auto& socket : sockets)
                metas[socket.upToFirstOccurrenceOf ("@", false, false)].add (
                    object ({ { "phx_ref", socket.contains ("@") ? socket.fromFirstOccurrenceOf ("@", false, false) : "F" + socket } }));
            auto* o = new juce::DynamicObject(); // owned by the var returned
            juce::var result (o);
            for (const auto& [key, entries] : metas)
                o->setProperty (key, object ({ { "metas", entries } }));
            return result;
        };
        const auto payload = whole ? list (joins) : object ({ { "joins", list (joins) }, { "leaves", list (leaves) } });
        wire.current->onMessage (frameText (topic, whole ? "presence_state" : "presence_diff", payload, 0).replace ("\"ref\": \"0\"", "\"ref\": null"));
    }

    juce::var partnerNotes (juce::int64 seq, std::vector<HeldKey> held, const juce::String& sid = "partner")
    {
        Notes n;
        n.sid = sid;
        n.seq = seq;
        n.t = 5.0e11 + clock;
        n.held = std::move (held);
        return notesBody (n);
    }

    double clock = 1000.0;
    Wire wire;
    MidiTrack track { "track:test", "Lesson partner" };
    std::vector<int> states;
};

TEST_F (LessonClientTest, HostCodesUseTheUnambiguousAlphabet)
{
    const juce::String alphabet ("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    juce::StringArray seen;
    for (int i = 0; i < 300; ++i)
    {
        const auto c = LessonClient::makeCode();
        ASSERT_EQ (c.length(), 6) << c;
        EXPECT_TRUE (c.containsOnly (alphabet)) << c;
        EXPECT_EQ (LessonClient::normaliseCode (c), c);
        seen.addIfNotAlreadyThere (c);
    }
    EXPECT_GT (seen.size(), 290); // random, not a fixed sequence
}

TEST_F (LessonClientTest, NormaliseCodeTable)
{
    struct Case
    {
        const char* text;
        const char* code;
    };
    for (auto c : { Case { "abc-def", "ABCDEF" },
                    Case { " ab cd ", "ABCD" },
                    Case { "https://x.example/lesson?code=k7p2qa", "K7P2QA" },
                    Case { "https://x/lesson?CoDe=ab12&x=1", "AB12" },
                    Case { "https://x/lesson?code=ab12#frag", "AB12" },
                    Case { "?x=1&code=zz99&code=yy", "ZZ99" },
                    Case { "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL" },
                    Case { "https://x/lesson?code=", "" },
                    Case { "-- ##", "" },
                    Case { "", "" },
                    Case { "\xc3\xa9t\xc3\xa9-42", "T42" } })
        EXPECT_EQ (LessonClient::normaliseCode (juce::String::fromUTF8 (c.text)), juce::String (c.code)) << c.text;
}

TEST_F (LessonClientTest, ShortCodesAndTheSameCodeTwiceDoNothing)
{
    auto c = makeClient();
    for (auto text : { "", "abc", "a-b-c", "code=ab1" })
    {
        c->start (text);
        EXPECT_EQ (c->getState(), LessonClient::idle) << text;
    }
    EXPECT_EQ (wire.linksMade, 0);

    c->start ("abcd");
    EXPECT_EQ (c->getState(), LessonClient::connecting);
    EXPECT_EQ (c->getCode(), "ABCD");
    c->start ("lesson?code=ABCD");
    EXPECT_EQ (wire.linksMade, 1);
    EXPECT_EQ (states, std::vector<int> ({ LessonClient::connecting }));
    ASSERT_EQ (wire.opened.size(), 1);
    EXPECT_TRUE (wire.opened[0].startsWith ("wss://127.0.0.1:9/realtime/v1/websocket?apikey="));

    // A different code leaves the old lesson first.
    c->start ("EFGH");
    EXPECT_EQ (wire.linksMade, 2);
    EXPECT_EQ (states, std::vector<int> ({ LessonClient::connecting, LessonClient::idle, LessonClient::connecting }));
}

TEST_F (LessonClientTest, WithoutServiceSettingsJoiningSaysSo)
{
    BuildSettings::overrideSupabase ({}, {});
    auto c = makeClient();
    c->start ("ABCD");
    EXPECT_EQ (c->getState(), LessonClient::idle);
    EXPECT_EQ (c->getProblem(), juce::String (TonariumSupabase::kNotConfigured));
    EXPECT_EQ (wire.linksMade, 0);
}

TEST_F (LessonClientTest, JoinSendsTheChannelJoinAndWaits)
{
    auto c = makeClient();
    c->start ("ABCD");
    wire.current->onOpen();
    ASSERT_EQ (wire.sent.size(), 1);
    EXPECT_EQ (wire.sent[0]["event"], juce::var ("phx_join"));
    EXPECT_EQ (wire.sent[0]["ref"], juce::var ("1"));
    EXPECT_EQ (wire.sent[0]["topic"], juce::var ("realtime:lesson-ABCD"));
    // A reply with another ref is not the join's.
    wire.current->onMessage (joinReply ("realtime:lesson-ABCD", "ok", "2"));
    EXPECT_FALSE (c->isJoined());
    wire.current->onMessage (joinReply ("realtime:lesson-ABCD", "ok"));
    EXPECT_TRUE (c->isJoined());
    EXPECT_EQ (c->getState(), LessonClient::waiting);

    // The first "n" and the first ping leave on the next tick.
    run (*c, 10.0);
    EXPECT_EQ (sentBodies ("n").size(), 1);
    EXPECT_EQ (sentBodies ("ping").size(), 1);
}

TEST_F (LessonClientTest, PedalPressGoesBeforeKeyChangesAndReleaseAfter)
{
    auto c = makeClient();
    join (*c);
    run (*c, 10.0);
    c->setLocalState ({ 60, 64 }, false);
    run (*c, 30.0);
    wire.sent.clear();

    c->setLocalState ({ 64 }, true); // press with a key release in the same frame
    run (*c, 30.0);
    c->setLocalState ({}, false); // release with a key release in the same frame
    run (*c, 30.0);
    c->setLocalState ({ 200, -1, 72 }, false); // out-of-range notes are ignored
    run (*c, 30.0);

    const auto bodies = sentBodies ("n");
    ASSERT_EQ (bodies.size(), 3);
    auto events = [] (const juce::var& body)
    {
        std::vector<std::array<int, 3>> list;
        for (const auto& e : *body["ev"].getArray())
            list.push_back ({ (int) e[1], (int) e[2], (int) e[3] });
        return list;
    };
    using E = std::vector<std::array<int, 3>>;
    EXPECT_EQ (events (bodies[0]), (E { { 0xB0, 64, 127 }, { 0x80, 60, 0 } }));
    EXPECT_EQ ((int) bodies[0]["ped"], 127);
    EXPECT_EQ (events (bodies[1]), (E { { 0x80, 64, 0 }, { 0xB0, 64, 0 } }));
    EXPECT_EQ ((int) bodies[1]["ped"], 0);
    EXPECT_EQ (events (bodies[2]), (E { { 0x90, 72, 100 } }));
    ASSERT_EQ (bodies[2]["held"].size(), 1);
    EXPECT_EQ ((int) bodies[2]["held"][0][0], 72);
    EXPECT_EQ ((int) bodies[2]["held"][0][1], 100);
    // Sequence numbers grow by one per message.
    EXPECT_EQ ((int) bodies[1]["seq"], (int) bodies[0]["seq"] + 1);
}

TEST_F (LessonClientTest, SendPacingPingAndHeartbeat)
{
    auto c = makeClient();
    join (*c);
    const auto joinedAt = clock;

    // A change every frame for two seconds: messages at least 25 ms apart.
    for (int frame = 0; frame < 120; ++frame)
    {
        c->setLocalState (frame % 2 == 0 ? std::vector<int> { 60 } : std::vector<int> {}, false);
        clock += 16.0;
        c->tick();
    }
    auto sentTimes = [this]
    {
        std::vector<double> times;
        for (const auto& body : sentBodies ("n"))
            times.push_back ((double) body["t"] - 1.75e12);
        return times;
    };
    auto busy = sentTimes();
    ASSERT_GT (busy.size(), 30u);
    for (size_t i = 1; i < busy.size(); ++i)
        EXPECT_GE (busy[i] - busy[i - 1], 25.0) << i;

    // Idle for 60 s: one message a second, pings every 2 s, heartbeats every 25 s.
    wire.sent.clear();
    const auto idleFrom = clock;
    run (*c, 60000.0);
    const auto idle = sentTimes();
    ASSERT_GE (idle.size(), 59u);
    ASSERT_LE (idle.size(), 61u);
    for (size_t i = 1; i < idle.size(); ++i)
        EXPECT_NEAR (idle[i] - idle[i - 1], 1000.0, 10.0) << i;
    EXPECT_NEAR (sentBodies ("ping").size(), 30, 1);
    int heartbeats = 0;
    for (const auto& f : wire.sent)
        if (f["event"] == "heartbeat")
        {
            ++heartbeats;
            EXPECT_EQ (f["topic"], juce::var ("phoenix"));
        }
    // Joined at joinedAt: due at +25 s and +50 s, both inside the idle minute.
    EXPECT_EQ (heartbeats, (int) ((idleFrom + 60000.0 - joinedAt) / 25000.0));
}

TEST_F (LessonClientTest, RefusedJoinReconnectsAfterTwoSecondsStillConnecting)
{
    auto c = makeClient();
    c->start ("ABCD");
    wire.current->onOpen();
    wire.current->onMessage (joinReply ("realtime:lesson-ABCD", "error"));
    EXPECT_FALSE (c->isJoined());
    EXPECT_EQ (c->getState(), LessonClient::connecting);
    EXPECT_EQ (wire.current, nullptr);
    run (*c, 1990.0);
    EXPECT_EQ (wire.linksMade, 1);
    run (*c, 10.0);
    EXPECT_EQ (wire.linksMade, 2);
    EXPECT_EQ (c->getState(), LessonClient::connecting);
    EXPECT_EQ (states, std::vector<int> ({ LessonClient::connecting }));
}

TEST_F (LessonClientTest, RefusalWhileJoinedLeavesAndReconnects)
{
    auto c = makeClient();
    join (*c);
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (1, { { 60, 90 } }));
    wire.current->onMessage (joinReply ("realtime:lesson-ABCD12", "error"));
    EXPECT_FALSE (c->isJoined());
    EXPECT_EQ (c->getState(), LessonClient::connecting);
    EXPECT_EQ (track.velocity[60].load(), 0);
    run (*c, 2000.0);
    EXPECT_EQ (wire.linksMade, 2);
}

TEST_F (LessonClientTest, DroppedConnectionClearsPartnerAndRejoins)
{
    auto c = makeClient();
    join (*c);
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (1, { { 60, 90 } }));
    EXPECT_EQ (c->getState(), LessonClient::connected);
    EXPECT_EQ (track.velocity[60].load(), 90);

    wire.current->onClosed();
    EXPECT_EQ (c->getState(), LessonClient::connecting);
    EXPECT_FALSE (c->isJoined());
    EXPECT_EQ (track.velocity[60].load(), 0);
    EXPECT_TRUE (c->streams().empty());

    run (*c, 2000.0);
    ASSERT_EQ (wire.linksMade, 2);
    wire.sent.clear();
    wire.current->onOpen();
    ASSERT_EQ (wire.sent.size(), 1);
    EXPECT_EQ (wire.sent[0]["ref"], juce::var ("1"));
    wire.current->onMessage (joinReply ("realtime:lesson-ABCD12", "ok"));
    EXPECT_EQ (c->getState(), LessonClient::waiting);
    // The partner's next message restores its notes (its sequence goes on from where it was).
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (40, { { 60, 90 }, { 67, 80 } }));
    EXPECT_EQ (c->getState(), LessonClient::connected);
    EXPECT_EQ (track.velocity[60].load(), 90);
    EXPECT_EQ (track.velocity[67].load(), 80);
    EXPECT_EQ (states, std::vector<int> ({ LessonClient::connecting, LessonClient::waiting, LessonClient::connected, LessonClient::connecting, LessonClient::waiting, LessonClient::connected }));
}

TEST_F (LessonClientTest, SilentPartnerFallsBackToWaiting)
{
    auto c = makeClient();
    join (*c);
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (1, { { 60, 90 } }));
    run (*c, 3490.0);
    EXPECT_EQ (c->getState(), LessonClient::connected);
    run (*c, 10.0);
    EXPECT_EQ (c->getState(), LessonClient::waiting);
    EXPECT_EQ (track.velocity[60].load(), 0);
}

TEST_F (LessonClientTest, PingIsAnsweredAndPongRefreshesAKnownPartner)
{
    auto c = makeClient();
    join (*c);
    deliver ("realtime:lesson-ABCD12", "ping", object ({ { "t0", 123.5 } }));
    const auto pongs = sentBodies ("pong");
    ASSERT_EQ (pongs.size(), 1);
    EXPECT_EQ ((double) pongs[0]["t0"], 123.5);
    EXPECT_EQ (pongs[0]["sid"], juce::var (c->getSid()));
    EXPECT_TRUE (c->getSid().containsOnly ("0123456789abcdef"));

    deliver ("realtime:lesson-ABCD12", "pong", object ({ { "t0", 1 }, { "sid", "stranger" } }));
    EXPECT_TRUE (c->streams().empty());
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (1, {}));
    run (*c, 3000.0);
    deliver ("realtime:lesson-ABCD12", "pong", object ({ { "t0", 1 }, { "sid", "partner" } }));
    run (*c, 3000.0);
    EXPECT_EQ (c->streams().size(), 1u);
}

// Reading a frame costs far more than counting it: what a partner sends past its budget for the
// second is dropped before it is read, whatever the frame is, and other partners are not held up.
TEST_F (LessonClientTest, APartnerPastItsBudgetIsNotRead)
{
    auto c = makeClient();
    join (*c);
    const juce::String topic ("realtime:lesson-ABCD12");

    // Bytes: frames of about 60 KB each, the fifth past the 256 KB of a second.
    const auto padding = juce::String::repeatedString ("x", 60000);
    for (int i = 0; i < 5; ++i)
    {
        auto body = partnerNotes (i + 1, { { 60 + i, 90 } });
        body.getDynamicObject()->setProperty ("pad", padding);
        deliver (topic, "n", body);
    }
    EXPECT_GT (track.velocity[63].load(), 0) << "the fourth frame was not read, or a later one replaced it";
    EXPECT_EQ (track.velocity[64].load(), 0) << "the fifth frame was read";

    // Frames: the next second allows 200 of them; a pong past those is not heard.
    clock += 1000.0;
    const auto flooded = clock;
    for (int i = 0; i < LessonIntake::kMaxMessagesPerSecond; ++i)
        deliver (topic, "n", partnerNotes (10 + i, { { 70, 90 } }));
    ASSERT_EQ (c->streams().size(), 1u);
    clock += 500.0;
    deliver (topic, "pong", object ({ { "t0", 1 }, { "sid", "partner" } }));
    EXPECT_EQ (c->streams()[0].lastHeardMs, flooded);

    // Another partner's frames are still read in the same second.
    deliver (topic, "n", partnerNotes (1, { { 40, 90 } }, "other"));
    EXPECT_EQ (c->streams().size(), 2u);
    EXPECT_GT (track.velocity[40].load(), 0);

    // A new second reads the flooding partner again.
    clock += 1000.0;
    deliver (topic, "pong", object ({ { "t0", 1 }, { "sid", "partner" } }));
    EXPECT_EQ (c->streams()[0].lastHeardMs, clock);
}

// A partner is accepted when the service lists its socket as present: the join names this
// client's sid as its presence key and asks to be listed; the list follows every join and leave,
// never holds this client itself, and is forgotten with the connection.
TEST_F (LessonClientTest, AcceptsThePartnersTheServiceListsAsPresent)
{
    auto c = makeClient();
    const juce::String topic ("realtime:lesson-ABCD12");
    c->start ("ABCD12");
    wire.current->onOpen();
    ASSERT_EQ (wire.sent.size(), 1u);
    EXPECT_EQ (wire.sent[0]["payload"]["config"]["presence"]["key"].toString(), c->getSid());
    wire.current->onMessage (joinReply (topic, "ok"));
    ASSERT_EQ (wire.sent.size(), 2u);
    EXPECT_EQ (wire.sent[1]["event"].toString(), "presence");
    EXPECT_EQ (wire.sent[1]["payload"]["event"].toString(), "track");

    using Sids = std::vector<juce::String>;
    present (topic, { c->getSid(), "host" }, {}, true);
    EXPECT_EQ (c->acceptedPartners(), Sids { "host" });
    present (topic, { "student", "host" });
    EXPECT_EQ (c->acceptedPartners(), (Sids { "host", "student" }));
    present (topic, {}, { "host" });
    EXPECT_EQ (c->acceptedPartners(), Sids { "student" });
    present (topic, { "other" }, {}, true);
    EXPECT_EQ (c->acceptedPartners(), Sids { "other" });

    // However many sockets are listed first, a partner listed after them is accepted.
    juce::StringArray crowd;
    for (int i = 0; i < 40; ++i)
        crowd.add ("socket-" + juce::String (i));
    present (topic, crowd);
    present (topic, { "late" });
    EXPECT_EQ (c->acceptedPartners().size(), 42u);
    EXPECT_EQ (c->acceptedPartners().back(), "late");

    // The list itself is bounded: sockets past the bound are not accepted, and the log says so once.
    CapturedLog log;
    juce::StringArray flood;
    for (int i = 0; i < (int) kMaxPresenceSockets; ++i)
        flood.add ("listed-" + juce::String (i));
    present (topic, flood);
    present (topic, { "past" });
    EXPECT_EQ (c->acceptedPartners().size(), kMaxPresenceSockets);
    EXPECT_NE (c->acceptedPartners().back(), "past");
    EXPECT_EQ (log.countContaining ("sockets as present; those past them are not accepted"), 1);

    wire.current->onClosed();
    EXPECT_TRUE (c->acceptedPartners().empty());
}

// Anyone on the lesson can learn a partner's id from its frames and join under it: the partner
// stays accepted while any socket of its id is listed, whichever of them came first or leaves.
TEST_F (LessonClientTest, APartnerStaysAcceptedWhileAnySocketOfItIsListed)
{
    using Sids = std::vector<juce::String>;
    struct Case
    {
        const char* what;
        bool copyFirst;
    };
    for (const auto& c : { Case { "copy before the partner", true }, Case { "copy after the partner", false } })
    {
        SCOPED_TRACE (c.what);
        auto client = makeClient();
        join (*client);
        const juce::String topic ("realtime:lesson-ABCD12");
        present (topic, { client->getSid() }, {}, true);
        present (topic, { c.copyFirst ? "student@copy" : "student@real" });
        present (topic, { c.copyFirst ? "student@real" : "student@copy" });
        EXPECT_EQ (client->acceptedPartners(), Sids { "student" });

        present (topic, {}, { "student@copy" });
        EXPECT_EQ (client->acceptedPartners(), Sids { "student" }) << "the partner's own socket is still listed";
        present (topic, {}, { "student@copy" });
        EXPECT_EQ (client->acceptedPartners(), Sids { "student" }) << "a leave told twice";

        // Its frames keep their reserve: a flood under sixteen made-up ids leaves it read whole.
        CapturedLog log;
        juce::int64 seq = 0, floodSeq = 0;
        for (int ms = 0; ms < 2000; ++ms)
        {
            clock += 1.0;
            for (int i = 0; i < 2; ++i, ++floodSeq)
                deliver (topic, "n", partnerNotes (floodSeq + 1, { { 100, 1 } }, "made-up-" + juce::String (floodSeq % 16)));
            if (ms % 25 == 0)
            {
                ++seq;
                deliver (topic, "n", partnerNotes (seq, { { 40 + (int) (seq % 40), 90 } }, "student"));
            }
        }
        EXPECT_EQ (log.countContaining ("frames of sender 'student'"), 0);
        EXPECT_GT (log.countContaining ("frames of sender 'made-up-"), 0);

        present (topic, {}, { "student@real" });
        EXPECT_TRUE (client->acceptedPartners().empty()) << "its last socket left";
    }
}

// The service's own frames are read whatever a socket puts in its presence data: a list naming a
// partner is read though it also holds a "sid" whose sender is far past its budget.
TEST_F (LessonClientTest, ThePresenceListIsReadWhateverSenderIdItHolds)
{
    CapturedLog log;
    auto c = makeClient();
    join (*c);
    const juce::String topic ("realtime:lesson-ABCD12");
    for (int i = 0; i < 3 * LessonIntake::kMaxMessagesPerSecond; ++i)
        deliver (topic, "n", partnerNotes (i + 1, { { 100, 1 } }, i % 2 == 0 ? "flood00" : "made-up-" + juce::String (i % 16)));
    ASSERT_EQ (log.countContaining ("frames of sender 'flood00'"), 1) << "flood00 is past its budget";

    const auto metas = [] (const juce::String& entry)
    { return juce::JSON::parse ("{\"metas\":[" + entry + "]}"); };
    const auto state = object ({ { c->getSid(), metas (R"({"phx_ref":"F0"})") },
                                 { "student", metas (R"({"phx_ref":"F1"})") },
                                 { "planter", metas (R"({"phx_ref":"F2","sid":"flood00","payload":{"payload":{"sid":"flood00"}}})") } });
    wire.current->onMessage (frameText (topic, "presence_state", state, 0));
    EXPECT_EQ (c->acceptedPartners(), (std::vector<juce::String> { "student", "planter" }));

    deliver (topic, "n", partnerNotes (1, { { 60, 90 } }, "student"));
    EXPECT_EQ (track.velocity[60].load(), 90);
    EXPECT_EQ (log.countContaining ("frames of sender 'student'"), 0);
}

// The relay vouches for no "sid". An accepted partner sends 20 frames a second, each holding a new
// key. A flood of 5000 frames a second under sixteen new senders takes only what the partner's
// reserve leaves: every one of the partner's notes is read and played. The same flood under the partner's
// own sender cannot be told from it; it still costs at most the sender's cap of reads a second, the
// client goes on with its own work, and the log says once that the sender's frames were dropped.
TEST_F (LessonClientTest, AFloodLeavesAnAcceptedPartnerItsReserve)
{
    CapturedLog log;
    auto c = makeClient();
    join (*c);
    const juce::String topic ("realtime:lesson-ABCD12");
    present (topic, { "partner", c->getSid() }, {}, true);
    juce::int64 seq = 0;
    deliver (topic, "n", partnerNotes (++seq, { { 36, 90 } }));
    ASSERT_EQ (c->streams().size(), 1u);

    constexpr int kSeconds = 3, kFloodPerMs = 5, kPartnerEveryMs = 50;
    const auto flood = [&] (const std::function<juce::String (int)>& floodSender)
    {
        int played = 0, sent = 0;
        juce::int64 floodSeq = 1000000;
        for (int ms = 0; ms < kSeconds * 1000; ++ms)
        {
            clock += 1.0;
            for (int i = 0; i < kFloodPerMs; ++i)
                deliver (topic, "n", partnerNotes (++floodSeq, { { 100, 1 } }, floodSender (ms * kFloodPerMs + i)));
            if (ms % kPartnerEveryMs == 0)
            {
                const int key = 36 + (int) (seq % 48);
                deliver (topic, "n", partnerNotes (++seq, { { key, 90 } }));
                ++sent;
                played += track.velocity[(size_t) key].load() == 90 ? 1 : 0;
            }
            if (ms % LessonClient::kTickMs == 0)
                c->tick();
        }
        return std::pair { played, sent };
    };

    const auto [played, sent] = flood ([] (int i)
                                       { return "forged" + juce::String (i % 16); });
    EXPECT_EQ (sent, kSeconds * 1000 / kPartnerEveryMs);
    EXPECT_EQ (played, sent) << "every note of the accepted partner is read and played";
    EXPECT_EQ (log.countContaining ("frames of sender 'partner'"), 0);
    EXPECT_EQ (log.countContaining ("frames of sender 'forged"), 16);

    // The same flood under the partner's own sender: it is read no more than the cap allows.
    const auto droppedBefore = c->framesDropped();
    flood ([] (int)
           { return juce::String ("partner"); });
    const auto received = kSeconds * (1000 * kFloodPerMs + 1000 / kPartnerEveryMs);
    EXPECT_GE (c->framesDropped() - droppedBefore, received - (kSeconds + 1) * LessonIntake::kMaxMessagesPerSecond);
    EXPECT_EQ (log.countContaining ("frames of sender 'partner'"), 1) << log.lines().joinIntoString ("\n");

    // The client still keeps its own pace: its keys go out within a sending gap.
    wire.sent.clear();
    c->setLocalState ({ 64 }, false);
    run (*c, 2 * LessonClient::kMinSendGapMs);
    EXPECT_FALSE (sentBodies ("n").isEmpty());
}

TEST_F (LessonClientTest, VersionTwoChangesNothing)
{
    auto c = makeClient();
    join (*c);
    auto body = partnerNotes (1, { { 60, 90 } });
    body.getDynamicObject()->setProperty ("v", 2);
    deliver ("realtime:lesson-ABCD12", "n", body);
    EXPECT_EQ (c->getState(), LessonClient::waiting);
    EXPECT_TRUE (c->streams().empty());
    EXPECT_EQ (track.velocity[60].load(), 0);
}

TEST_F (LessonClientTest, StopSendsTheEmptyMessageOnlyWhenJoined)
{
    {
        auto never = makeClient();
        never->stop();
        EXPECT_TRUE (wire.sent.isEmpty());
        EXPECT_TRUE (states.empty());
    }
    {
        auto c = makeClient();
        c->start ("ABCD");
        wire.current->onOpen();
        wire.sent.clear();
        c->stop(); // not joined yet
        EXPECT_TRUE (sentBodies ("n").isEmpty());
        EXPECT_EQ (c->getState(), LessonClient::idle);
    }
    auto c = makeClient();
    join (*c);
    c->setLocalState ({ 60 }, true);
    deliver ("realtime:lesson-ABCD12", "n", partnerNotes (1, { { 61, 90 } }));
    c->stop();
    const auto bodies = sentBodies ("n");
    ASSERT_EQ (bodies.size(), 1);
    EXPECT_EQ (bodies[0]["ev"].size(), 0);
    EXPECT_EQ (bodies[0]["held"].size(), 0);
    EXPECT_EQ ((int) bodies[0]["ped"], 0);
    EXPECT_EQ (track.velocity[61].load(), 0);
    EXPECT_EQ (c->getState(), LessonClient::idle);
    EXPECT_EQ (wire.current, nullptr);
}

TEST_F (LessonClientTest, MutatedFramesNeverBreakTheClient)
{
    auto c = makeClient();
    join (*c);
    juce::Random random (41411);
    const juce::String seeds[] = {
        broadcastFrame ("realtime:lesson-ABCD12", "n", partnerNotes (1, { { 60, 90 }, { 64, 300 } }), 3),
        broadcastFrame ("realtime:lesson-ABCD12", "ping", object ({ { "t0", 1.0 } }), 4),
        broadcastFrame ("realtime:lesson-ABCD12", "pong", object ({ { "t0", 1.0 }, { "sid", "partner" } }), 5),
        joinReply ("realtime:lesson-ABCD12", "ok"),
    };
    const juce::String pieces[] = { "[", "]", "{", "}", "-1e308", "1e400", "999999999999", "\"", ",", "null", "-129", "\"n\"" };
    for (int round = 0; round < 3000; ++round)
    {
        auto text = seeds[random.nextInt (4)];
        for (int edits = random.nextInt (6); edits >= 0; --edits)
        {
            const auto at = random.nextInt (text.length() + 1);
            switch (random.nextInt (3))
            {
                case 0:
                    text = text.substring (0, at) + pieces[random.nextInt (12)] + text.substring (at);
                    break;
                case 1:
                    text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (4));
                    break;
                default:
                    text = text.substring (0, at) + juce::String (random.nextInt (1000) - 500) + text.substring (at);
            }
        }
        if (! c->isJoined())
        {
            // A mangled join reply was taken as refused: wait for the reconnect and join again.
            run (*c, 2000.0);
            ASSERT_NE (wire.current, nullptr);
            wire.current->onOpen();
            wire.current->onMessage (joinReply ("realtime:lesson-ABCD12", "ok"));
            ASSERT_TRUE (c->isJoined());
        }
        ASSERT_NE (wire.current, nullptr) << "joined without a connection after: " << text;
        wire.current->onMessage (text);
        clock += 1.0;
        c->tick();
    }
    for (int n = 0; n < 128; ++n)
        EXPECT_LE (track.velocity[(size_t) n].load(), 127);
    EXPECT_LE (c->streams().size(), LessonPlayback::kMaxPartners);
}
} // namespace
