/*
 * Checks the text frames of a lesson's realtime channel in both directions. The writing tests
 * compare whole strings, so key order, spacing and number format are part of what is pinned. The
 * reading tests build a frame as text, often by wrapping a body with relayed(), send it through
 * dispatch() with handlers that record into a Seen, and then compare the record. Ordinary frames
 * are held to a length and a bracket depth limit, while presence frames are read past both. The
 * last test feeds altered frames and checks only that the results stay in range. Each test builds
 * its own Seen, so no results carry over between them.
 */
#include "lesson/LessonProtocol.h"

#include "support/TextMutator.h"

#include <gtest/gtest.h>

namespace
{
using namespace LessonProtocol;

/** What dispatch() passed on, handler by handler. */
struct Seen
{
    // Shared by the join reply, notes, ping and pong handlers, so a value of 0 shows that none of
    // the four ran and 1 that exactly one ran once.
    int calls = 0;
    // Three outcomes: empty when no join reply was passed on, otherwise true for accepted and
    // false for refused.
    std::optional<bool> joinAccepted;
    std::optional<Notes> notes;
    juce::var pingT0;
    // Kept apart from pingT0, because a default juce::var could not tell a ping without a usable
    // "t0" from no ping at all.
    bool pinged = false;
    juce::String pongSid;
    std::optional<Presence> presence; // not counted in calls

    // The lambdas write through this, so the Seen must stay alive and in place for as long as the
    // returned Handlers can be called.
    Handlers handlers()
    {
        Handlers h;
        h.onJoinReply = [this] (bool accepted)
        {
            ++calls;
            joinAccepted = accepted;
        };
        h.onNotes = [this] (const Notes& n)
        {
            ++calls;
            notes = n;
        };
        h.onPing = [this] (const juce::var& t0)
        {
            ++calls;
            pinged = true;
            pingT0 = t0;
        };
        h.onPong = [this] (const juce::String& sid)
        {
            ++calls;
            pongSid = sid;
        };
        h.onPresence = [this] (const Presence& p)
        { presence = p; };
        return h;
    }
};

// Runs one frame through dispatch() and hands back the record. The bool that dispatch() returns is
// dropped here, so tests that need it call dispatch() directly. The temporary Handlers are gone
// before seen is returned.
Seen dispatched (const juce::String& text)
{
    Seen seen;
    dispatch (text, seen.handlers());
    return seen;
}

/** A relayed broadcast as the service delivers it. */
juce::String relayed (const juce::String& name, const juce::String& bodyJson)
{
    // Both arguments are pasted in as they are, without escaping. That lets a test pass a body
    // that is malformed or not an object, but a name or body meant to be valid must already be
    // valid JSON text.
    return R"({"topic":"realtime:lesson-ABC","event":"broadcast","payload":{"type":"broadcast","event":")" + name
           + R"(","payload":)" + bodyJson + R"(},"ref":null})";
}

// Key 60 goes down (status 144) and up (128), then controller 64 is set to 127 (176). All three
// times lie before "t", so no time is pulled back when this is read. The version test edits this
// text by searching for "v":1, which must therefore occur exactly once.
const juce::String kNotesJson = R"({"v":1,"sid":"a1b2","seq":7,"t":1700000000123.5,)"
                                R"("ev":[[1700000000100.25,144,60,100],[1700000000110,128,60,0],[1700000000111,176,64,127]],)"
                                R"("held":[[64,100],[67,100]],"ped":127})";
} // namespace

TEST (LessonProtocol, WritesTheJoinFrameExactly)
{
    // With only a topic given, the ref is "1" and the presence key is empty.
    // ActsOnlyOnTheJoinReply relies on the same ref to recognise the answer.
    EXPECT_EQ (joinFrame (topicFor ("ABC123")),
               R"({"topic": "realtime:lesson-ABC123", "event": "phx_join", "payload": {"config": {"broadcast": {"self": false, "ack": false}, "presence": {"key": "", "enabled": true}, "private": false}}, "ref": "1"})");
}

TEST (LessonProtocol, WritesHeartbeatAndBroadcastFramesWithDecimalRefs)
{
    EXPECT_EQ (heartbeatFrame (2), R"({"topic": "phoenix", "event": "heartbeat", "payload": {}, "ref": "2"})");
    // The body's numbers keep their kind: 1234.5 is written with its fraction and the integer 99
    // below without one. The refs 10 and 3 are numbers in the call but quoted strings in the
    // frame.
    EXPECT_EQ (broadcastFrame ("realtime:lesson-X", "ping", object ({ { "t0", 1234.5 } }), 10),
               R"({"topic": "realtime:lesson-X", "event": "broadcast", "payload": {"type": "broadcast", "event": "ping", "payload": {"t0": 1234.5}}, "ref": "10"})");
    EXPECT_EQ (broadcastFrame ("realtime:lesson-X", "pong", object ({ { "t0", 99 }, { "sid", "ff01" } }), 3),
               R"({"topic": "realtime:lesson-X", "event": "broadcast", "payload": {"type": "broadcast", "event": "pong", "payload": {"t0": 99, "sid": "ff01"}}, "ref": "3"})");
}

TEST (LessonProtocol, WritesTheNotesBodyInItsKeyOrder)
{
    Notes n;
    n.sid = "9f";
    n.seq = 4;
    n.t = 1700000000500.5;
    // The expected text fixes the values behind these constants: 144 for a key going down with
    // velocity 100, and 176 with controller 64 for the sustain pedal.
    n.events = { { 1700000000490.25, kStatusKeyDown, 60, kKeyDownVelocity }, { 1700000000495.0, kStatusController, kSustainController, 0 } };
    n.held = { { 60, 100 }, { 64, 100 } };
    n.pedal = 0;

    // Millisecond times of this size come out in exponent form. They must keep every digit:
    // 1700000000490.25 becomes 1.70000000049025e12, and losing the tail would shift a note in
    // time.
    EXPECT_EQ (juce::JSON::toString (notesBody (n), true),
               R"({"v": 1, "sid": "9f", "seq": 4, "t": 1.7000000005005e12, "ev": [[1.70000000049025e12, 144, 60, 100], [1.700000000495e12, 176, 64, 0]], "held": [[60, 100], [64, 100]], "ped": 0})");

    // What is written reads back unchanged.
    const auto back = readNotes (juce::JSON::parse (juce::JSON::toString (notesBody (n), true)));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->sid, "9f");
    EXPECT_EQ (back->seq, 4);
    EXPECT_DOUBLE_EQ (back->t, n.t);
    ASSERT_EQ (back->events.size(), 2u);
    EXPECT_DOUBLE_EQ (back->events[0].timeMs, 1700000000490.25);
    EXPECT_EQ (back->events[1].status, kStatusController);
    ASSERT_EQ (back->held.size(), 2u);
    EXPECT_EQ (back->held[1].note, 64);
}

TEST (LessonProtocol, BuildsTheSocketAddressFromTheServiceAddress)
{
    struct Case
    {
        const char* service;
        const char* expected;
    };
    // https becomes wss and http becomes ws, whatever the case of the letters, and an address that
    // is already wss keeps its scheme. One trailing slash is dropped so that the path does not
    // start with two. Host and port pass through unchanged.
    const Case cases[] {
        { "https://abc.example.co", "wss://abc.example.co/realtime/v1/websocket?apikey=K&vsn=1.0.0" },
        { "HTTPS://abc.example.co/", "wss://abc.example.co/realtime/v1/websocket?apikey=K&vsn=1.0.0" },
        { "http://127.0.0.1:5000", "ws://127.0.0.1:5000/realtime/v1/websocket?apikey=K&vsn=1.0.0" },
        { "wss://already.example", "wss://already.example/realtime/v1/websocket?apikey=K&vsn=1.0.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.service);
        EXPECT_EQ (socketUrl (c.service, "K"), c.expected);
    }
}

TEST (LessonProtocol, ParsesAFrameOfExactlyTheLimitAndDropsOneCharacterMore)
{
    // Builds a ping of exactly the wanted length. The shell already contains the two quotes of the
    // empty "pad", so filling it with length - shell.length() characters lands on the target. The
    // length must not be below that of the shell.
    const auto frameOfLength = [] (int length)
    {
        const auto shell = relayed ("ping", R"({"t0":5,"pad":""})");
        return shell.replace (R"("pad":"")", R"("pad":")" + juce::String::repeatedString ("x", length - shell.length()) + "\"");
    };

    const auto atLimit = frameOfLength (kMaxFrameChars);
    // The literal pins the value of kMaxFrameChars as well as the helper's arithmetic, so changing
    // the limit makes this line fail.
    ASSERT_EQ (atLimit.length(), 65536);
    const auto seen = dispatched (atLimit);
    EXPECT_TRUE (seen.pinged);
    EXPECT_EQ ((int) seen.pingT0, 5);

    // One character over the limit drops the whole frame. It is not cut short and read in part.
    const auto over = frameOfLength (kMaxFrameChars + 1);
    ASSERT_EQ (over.length(), 65537);
    EXPECT_EQ (dispatched (over).calls, 0);

    // Characters, not bytes: 65536 two-byte characters still pass.
    const auto wide = frameOfLength (kMaxFrameChars).replaceCharacter ('x', (juce::juce_wchar) 0xE9);
    ASSERT_EQ (wide.length(), 65536);
    ASSERT_GT ((int) wide.getNumBytesAsUTF8(), 65536);
    EXPECT_TRUE (dispatched (wide).pinged);
}

TEST (LessonProtocol, CountsBracketsInsideStringsTowardsTheDepthLimit)
{
    // The frame itself nests 3 deep (frame, payload, body).
    const auto withBrackets = [] (int count)
    { return relayed ("ping", R"({"t0":1,"s":")" + juce::String::repeatedString ("[", count) + "\"}"); };

    struct Case
    {
        int bracketsInString;
        bool parsed;
    };
    // The limit is 32 levels: 3 + 29 = 32 is still parsed and 3 + 30 = 33 is dropped, although the
    // brackets are only text inside a string. The count does not look at quotes, so it can refuse
    // a frame that a parser would find shallow.
    const Case cases[] { { 29, true }, { 30, false }, { 33, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bracketsInString);
        EXPECT_EQ (bracketDepth (withBrackets (c.bracketsInString)), 3 + c.bracketsInString);
        EXPECT_EQ (dispatched (withBrackets (c.bracketsInString)).pinged, c.parsed);
    }

    // 33 opening brackets alone, wherever they sit, exceed the limit.
    EXPECT_TRUE (exceedsLimits ("\"" + juce::String::repeatedString ("{", 33) + "\""));
    EXPECT_FALSE (exceedsLimits ("\"" + juce::String::repeatedString ("{", 32) + "\""));
    // Closing brackets bring the running count down.
    EXPECT_EQ (bracketDepth ("[[]][[[]]]{}"), 3);
}

TEST (LessonProtocol, DropsAFrameWithANumberJuceWouldOverflowOn)
{
    // A ten-digit value passes, which shows that the frames below are dropped for their numbers
    // and not for their shape.
    EXPECT_TRUE (dispatched (relayed ("ping", R"({"t0":1199999999})")).pinged);
    // The first number, about 1.2e19, is above the signed 64-bit maximum of about 9.2e18. The
    // second has an exponent too large for a 32-bit integer. Either one costs the whole frame, so
    // no handler sees a wrong value.
    for (const auto* body : { R"({"t0":11999999999999999999})", R"({"t0":1e99999999999})" })
    {
        SCOPED_TRACE (body);
        EXPECT_EQ (dispatched (relayed ("ping", body)).calls, 0);
    }
}

TEST (LessonProtocol, ActsOnlyOnTheJoinReply)
{
    struct Case
    {
        const char* frame;
        std::optional<bool> accepted;
    };
    // A reply counts as the join's when its event is "phx_reply" and its ref is exactly "1", so
    // "11" does not match and the topic may be absent. A status other than "ok", or none, means
    // refused. Error and close events are not taken as an answer even with ref "1".
    const Case cases[] {
        { R"({"topic":"realtime:lesson-A","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})", true },
        { R"({"topic":"realtime:lesson-A","event":"phx_reply","payload":{"status":"error","response":{}},"ref":"1"})", false },
        { R"({"event":"phx_reply","payload":{},"ref":"1"})", false },
        { R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"2"})", std::nullopt },
        { R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":null})", std::nullopt },
        { R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"11"})", std::nullopt },
        { R"({"topic":"realtime:lesson-A","event":"phx_error","payload":{},"ref":"1"})", std::nullopt },
        { R"({"topic":"realtime:lesson-A","event":"phx_close","payload":{},"ref":"1"})", std::nullopt },
        { R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{},"ref":null})", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        const auto seen = dispatched (c.frame);
        EXPECT_EQ (seen.joinAccepted, c.accepted);
        // The presence_state row does reach onPresence, but that handler leaves the counter alone,
        // so 0 is right for it too.
        EXPECT_EQ (seen.calls, c.accepted.has_value() ? 1 : 0);
    }
}

TEST (LessonProtocol, WritesThePresenceKeyAndTheTrackFrame)
{
    // Same frame as the plain join, except that the caller's key now fills "presence". The ref is
    // passed as 1 here because the key comes after it in the argument list.
    EXPECT_EQ (joinFrame (topicFor ("ABC123"), 1, "9f3a"),
               R"({"topic": "realtime:lesson-ABC123", "event": "phx_join", "payload": {"config": {"broadcast": {"self": false, "ack": false}, "presence": {"key": "9f3a", "enabled": true}, "private": false}}, "ref": "1"})");
    EXPECT_EQ (trackFrame (topicFor ("ABC123"), 2),
               R"({"topic": "realtime:lesson-ABC123", "event": "presence", "payload": {"type": "presence", "event": "track", "payload": {}}, "ref": "2"})");
}

// Only the service writes presence frames (a partner's broadcast arrives as "broadcast"): they
// say who is in the lesson, socket by socket, and nothing a partner sends can claim that.
TEST (LessonProtocol, ReadsWhoIsPresentSocketBySocketFromTheServicesFramesOnly)
{
    using Sockets = std::vector<ListedSocket>;
    struct Case
    {
        const char* frame;
        bool read;
        // True for a presence_state, which lists everyone, and false for a presence_diff, which
        // carries only changes.
        bool whole;
        Sockets joins, leaves;
    };
    // A key with two entries in "metas" gives two sockets, in the order written. Joins or leaves
    // that are not objects read as empty lists, but a payload that is not an object leaves the
    // frame unread. In the last row the outer event is "broadcast", so the presence_diff named
    // inside it is not believed.
    const Case cases[] {
        { R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{"9f3a":{"metas":[{"phx_ref":"F1"},{"phx_ref":"F2","sid":"x"}]},"b2":{"metas":[{"phx_ref":"F3"}]}},"ref":null})",
          true,
          true,
          { { "9f3a", "F1" }, { "9f3a", "F2" }, { "b2", "F3" } },
          {} },
        { R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{},"ref":null})", true, true, {}, {} },
        { R"({"topic":"realtime:lesson-A","event":"presence_diff","payload":{"joins":{"c3":{"metas":[{"phx_ref":"F4","phx_ref_prev":"F0"}]}},"leaves":{"9f3a":{"metas":[{"phx_ref":"F2"}]}}},"ref":null})",
          true,
          false,
          { { "c3", "F4" } },
          { { "9f3a", "F2" } } },
        // A key without a readable entry is one socket without a reference.
        { R"({"topic":"realtime:lesson-A","event":"presence_diff","payload":{"joins":{"c3":{"metas":[]},"d4":{"metas":[1,{"phx_ref":7}]}},"leaves":{"9f3a":{}}},"ref":null})",
          true,
          false,
          { { "c3", "" }, { "d4", "" } },
          { { "9f3a", "" } } },
        { R"({"topic":"realtime:lesson-A","event":"presence_diff","payload":{"joins":[1,2],"leaves":"x"},"ref":null})", true, false, {}, {} },
        { R"({"topic":"realtime:lesson-A","event":"presence_diff","payload":[],"ref":null})", false, false, {}, {} },
        { R"({"topic":"realtime:lesson-A","event":"broadcast","payload":{"type":"broadcast","event":"presence_diff","payload":{"joins":{"c3":{}}}},"ref":null})", false, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        const auto seen = dispatched (c.frame);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_EQ (seen.presence.has_value(), c.read);
        if (! c.read)
            continue;
        EXPECT_EQ (seen.presence->whole, c.whole);
        EXPECT_EQ (seen.presence->joins, c.joins);
        EXPECT_EQ (seen.presence->leaves, c.leaves);
    }

    // However long the list, every socket of it is read.
    juce::String many;
    for (int i = 0; i < 3000; ++i)
        many << (i == 0 ? "" : ",") << "\"k" << i << "\":{}";
    const auto seen = dispatched (R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{)" + many + "}}");
    ASSERT_TRUE (seen.presence.has_value());
    ASSERT_EQ (seen.presence->joins.size(), 3000u);
    EXPECT_EQ (seen.presence->joins.back(), (ListedSocket { "k2999", {} }));
}

/** A presence list as the service writes it: each socket under its key with what it tracked. */
static juce::String presenceState (const std::vector<std::pair<juce::String, juce::String>>& keysAndTracked)
{
    juce::String list;
    int ref = 0;
    for (const auto& [key, tracked] : keysAndTracked)
        list << (list.isEmpty() ? "" : ",") << "\"" << key << "\":{\"metas\":[{" << tracked << (tracked.isEmpty() ? "" : ",")
             << "\"phx_ref\":\"F" << ++ref << "\"}]}";
    return R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{)" + list + R"(},"ref":null})";
}

// What one socket tracked is repeated in every list of those present: however large or deeply
// nested, it is stepped over and every other socket is still read, the partner among them.
TEST (LessonProtocol, ReadsEverySocketOfAListWhateverOneEntryCarries)
{
    const auto text = [] (const char* name, int bytes)
    { return "\"" + juce::String (name) + "\":\"" + juce::String::repeatedString ("x", bytes) + "\""; };
    // Puts the string "]}{" at the innermost level. A reader that counted those brackets as
    // structure would lose its place and misread the sockets that follow.
    const auto nested = [] (int depth)
    { return "\"deep\":" + juce::String::repeatedString ("[", depth) + "\"]}{\"" + juce::String::repeatedString ("]", depth); };
    struct Case
    {
        const char* what;
        juce::String tracked;
    };
    // Each entry breaks a limit for ordinary frames: over 65536 characters, or more than 32
    // levels. The last one, about 87000 characters long, also holds "metas" and "phx_ref" below
    // "data", where they must not be taken for the socket's own.
    const Case cases[] {
        { "70 KB of text", text ("note", 70 * 1024) },
        { "200 KB of text with escapes", text ("note", 100 * 1024) + R"(,"q":"\"}\\\u00e9\ud83c\udfb9",)" + text ("more", 100 * 1024) },
        { "nested 40 deep", nested (40) },
        { "nested 5000 deep", nested (5000) },
        { "a large object of its own", "\"data\":{" + juce::String::repeatedString ("\"metas\":[{\"phx_ref\":\"fake\"}],", 3000) + "\"k\":null}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The heavy socket sits between two light ones, so the test shows both that it keeps its
        // own reference F2 and that reading picks up again correctly for F3.
        const auto frame = presenceState ({ { "idle", {} }, { "heavy", c.tracked }, { "9f3a", "\"n\":-1.5e3" } });
        EXPECT_TRUE (exceedsLimits (frame)) << "a frame of this kind that is not about presence is dropped";
        const auto seen = dispatched (frame);
        ASSERT_TRUE (seen.presence.has_value());
        EXPECT_EQ (seen.presence->joins, (std::vector<ListedSocket> { { "idle", "F1" }, { "heavy", "F2" }, { "9f3a", "F3" } }));
    }

    // 1,100 ordinary sockets and the partner after them.
    std::vector<std::pair<juce::String, juce::String>> crowd;
    // The crowd gets F1 to F1100, which leaves F1101 for the last socket. Here the size comes from
    // the number of sockets and not from one large entry.
    for (int i = 0; i < 1100; ++i)
        crowd.push_back ({ "socket" + juce::String (i), "\"online_at\":1765432109876" });
    crowd.push_back ({ "9f3a", {} });
    const auto frame = presenceState (crowd);
    EXPECT_GT (frame.length(), kMaxFrameChars);
    const auto seen = dispatched (frame);
    ASSERT_TRUE (seen.presence.has_value());
    ASSERT_EQ (seen.presence->joins.size(), 1101u);
    EXPECT_EQ (seen.presence->joins.back(), (ListedSocket { "9f3a", "F1101" }));
}

// The list is read as the parser would read it, and a list that is not JSON is not read at all.
TEST (LessonProtocol, ReadsAPresenceListAsTheParserWouldAndNothingOfOneThatIsNotJson)
{
    using Sockets = std::vector<ListedSocket>;
    // One byte over the limit for keys and references. An overlong key drops its socket
    // altogether, while an overlong reference keeps the socket with an empty one.
    const auto longKey = juce::String::repeatedString ("k", (int) kMaxPresenceKeyBytes + 1);
    const auto longRef = juce::String::repeatedString ("r", (int) kMaxPresenceKeyBytes + 1);
    struct Case
    {
        juce::String payload;
        std::optional<Sockets> joins; // nothing: the frame is not read
    };
    const Case cases[] {
        { R"({"a":{"metas":[{"phx_ref":"F1"}],"metas":[{"phx_ref":"F2"},{"phx_ref":"F3","phx_ref":"F4"}]}})", Sockets { { "a", "F2" }, { "a", "F4" } } },
        { R"({"a":{"metas":[{"phx_ref":"F1","phx_ref":5}]}})", Sockets { { "a", "" } } },
        { R"({"\u0039f3a":{"metas":[{"phx_ref":"F\u0031"}]},"\u00e9\ud83c\udfb9":{}})", Sockets { { "9f3a", "F1" }, { juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xb9"), "" } } },
        { "{\"" + longKey + "\":{},\"b\":{\"metas\":[{\"phx_ref\":\"" + longRef + "\"}]}}", Sockets { { "b", "" } } },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]} , "b" : { "metas" : [ 1 , "x" , null , [ ] , { "phx_ref" : "F2" } ] } })", Sockets { { "a", "F1" }, { "b", "F2" } } },
        { R"({"a":{"metas":"x"},"b":7,"c":[{"phx_ref":"F9"}]})", Sockets { { "a", "" }, { "b", "" }, { "c", "" } } },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":01}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":[1,2}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":"\q"}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":tru}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":1.}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},"b":{"metas":[{"x":"open}]}})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]},})", std::nullopt },
        { R"({"a":{"metas":[{"phx_ref":"F1"}]}} x)", std::nullopt },
        { R"(["a"])", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.payload);
        const auto seen = dispatched (R"({"topic":"realtime:lesson-A","event":"presence_state","payload":)" + c.payload + "}");
        ASSERT_EQ (seen.presence.has_value(), c.joins.has_value());
        if (c.joins)
            EXPECT_EQ (seen.presence->joins, *c.joins);
    }

    // The frame's own names count as the parser counts them: escaped, and the last one.
    EXPECT_TRUE (dispatched (R"({"event":"presence_\u0064iff","payload":{"joins":{"a":{}}}})").presence.has_value());
    // The last "event" wins, so this is a broadcast and its joins are ignored.
    EXPECT_FALSE (dispatched (R"({"event":"presence_diff","event":"broadcast","payload":{"joins":{"a":{}}}})").presence.has_value());
    // The payload comes before the event name here, so the reader cannot count on knowing the kind
    // of frame when it meets the lists. Of the two "joins" only the second is kept.
    const auto diff = dispatched (R"({"payload":{"leaves":{"x":{}},"joins":{"a":{}},"joins":{"b":{}}},"event":"presence_diff"})");
    ASSERT_TRUE (diff.presence.has_value());
    EXPECT_EQ (diff.presence->joins, (Sockets { { "b", "" } }));
    EXPECT_EQ (diff.presence->leaves, (Sockets { { "x", "" } }));
}

TEST (LessonProtocol, DispatchesBroadcastBodiesByName)
{
    const auto notes = dispatched (relayed ("n", kNotesJson));
    ASSERT_TRUE (notes.notes.has_value());
    EXPECT_EQ (notes.notes->sid, "a1b2");
    EXPECT_EQ (notes.notes->seq, 7);
    EXPECT_EQ (notes.notes->events.size(), 3u);
    EXPECT_EQ (notes.notes->pedal, 127);

    const auto ping = dispatched (relayed ("ping", R"({"t0":123.25})"));
    EXPECT_TRUE (ping.pinged);
    EXPECT_DOUBLE_EQ ((double) ping.pingT0, 123.25);

    const auto pong = dispatched (relayed ("pong", R"({"t0":1,"sid":"beef"})"));
    EXPECT_EQ (pong.pongSid, "beef");

    // A broadcast name without a handler is passed over without a call.
    EXPECT_EQ (dispatched (relayed ("chat", R"({"text":"hi"})")).calls, 0);
}

TEST (LessonProtocol, IgnoresNotesOfAnotherVersion)
{
    struct Case
    {
        const char* version;
        bool read;
    };
    // The version is compared as a number: 1.0 equals 1, but the string "1" does not count.
    const Case cases[] { { "1", true }, { "1.0", true }, { "2", false }, { "0", false }, { "\"1\"", false }, { "null", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        const auto body = kNotesJson.replace (R"("v":1)", juce::String (R"("v":)") + c.version);
        EXPECT_EQ (dispatched (relayed ("n", body)).notes.has_value(), c.read);
    }
    // The comma is removed along with the member, so the body stays valid JSON and is refused only
    // for having no version.
    EXPECT_FALSE (dispatched (relayed ("n", kNotesJson.replace (R"("v":1,)", ""))).notes.has_value());
}

TEST (LessonProtocol, DropsWhatIsNotAnObjectFrameWithObjectPayloads)
{
    // Besides text that is not JSON, such as the third frame with its last brace left off, these
    // cover valid JSON of the wrong shape: an array or a bare value at the top, and a payload or
    // broadcast body that is not an object.
    const char* frames[] {
        "",
        "not json",
        R"({"event":"phx_reply","payload":{"status":"ok"},"ref":"1")",
        R"([{"event":"phx_reply","payload":{"status":"ok"},"ref":"1"}])",
        "42",
        R"("phx_reply")",
        R"({"event":"phx_reply","payload":"ok","ref":"1"})",
        R"({"event":"phx_reply","payload":[1,2],"ref":"1"})",
        R"({"event":"phx_reply","ref":"1"})",
        R"({"event":"broadcast","payload":{"type":"broadcast","event":"ping","payload":5}})",
        R"({"event":"broadcast","payload":{"type":"broadcast","event":"n","payload":[1,"v"]}})",
        R"({"event":"broadcast","payload":{"type":"broadcast","event":"pong","payload":"sid"}})",
    };
    for (const auto* frame : frames)
    {
        SCOPED_TRACE (frame);
        // Uses dispatch() directly, since dispatched() would lose the return value checked here.
        Seen seen;
        EXPECT_FALSE (dispatch (frame, seen.handlers()));
        EXPECT_EQ (seen.calls, 0);
    }
}

TEST (LessonProtocol, ClampsWhatANotesBodyCarries)
{
    const auto read = [] (const juce::String& json)
    { return readNotes (juce::JSON::parse (json)); };

    // Of the six events three survive: [1] is too short, "x" is not an array and null is not a
    // time. Of the seven held entries four survive: notes 130 and -1 are out of range and [63] has
    // no velocity.
    const auto n = read (R"({"v":1,"sid":"s","seq":3,"t":1000,)"
                         R"("ev":[[2000,400,200,255],[900,-5,-1,-1],[1],"x",[null,144,60,100],[950,144.9,60.5,100]],)"
                         R"("held":[[130,100],[-1,100],[60,200],[61,0],[62,-5],[63],[64,50]],"ped":300})");
    ASSERT_TRUE (n.has_value());

    ASSERT_EQ (n->events.size(), 3u);
    EXPECT_DOUBLE_EQ (n->events[0].timeMs, 1000.0); // later than "t": taken as "t"
    // Values that are too large keep their low bits: 400 becomes 144 and 200 becomes 72. Negative
    // ones become 0 instead, as the second event shows, where masking -5 would have given 251.
    EXPECT_EQ (n->events[0].status, 400 & 0xFF);
    EXPECT_EQ (n->events[0].data1, 200 & 0x7F);
    EXPECT_EQ (n->events[0].data2, 255 & 0x7F);
    EXPECT_DOUBLE_EQ (n->events[1].timeMs, 900.0);
    EXPECT_EQ (n->events[1].status, 0);
    EXPECT_EQ (n->events[1].data1, 0);
    // Fractions are cut off, not rounded: 144.9 gives 144 and 60.5 gives 60.
    EXPECT_EQ (n->events[2].status, 144);
    EXPECT_EQ (n->events[2].data1, 60);

    // A held note outside 0 to 127 is dropped, since moving it would hold down a different key.
    // Only its velocity is clamped: 200 becomes 127 and -5 becomes 0.
    ASSERT_EQ (n->held.size(), 4u);
    EXPECT_EQ (n->held[0].note, 60);
    EXPECT_EQ (n->held[0].velocity, 127);
    EXPECT_EQ (n->held[1].velocity, 0);
    EXPECT_EQ (n->held[2].velocity, 0);
    EXPECT_EQ (n->held[3].note, 64);
    EXPECT_EQ (n->held[3].velocity, 50);
    EXPECT_EQ (n->pedal, 127);

    // Events, held notes and pedal are optional and read as empty or 0. The next lines show that
    // "sid" may be absent too, while "seq" and "t" are required.
    const auto bare = read (R"({"v":1,"sid":"s","seq":1,"t":5})");
    ASSERT_TRUE (bare.has_value());
    EXPECT_TRUE (bare->events.empty());
    EXPECT_TRUE (bare->held.empty());
    EXPECT_EQ (bare->pedal, 0);

    EXPECT_EQ (read (R"({"v":1,"seq":1,"t":5,"ped":-4})")->pedal, 0);
    // A sequence number too large for an int stops at the maximum instead of wrapping round to a
    // smaller or negative one.
    EXPECT_EQ (read (R"({"v":1,"seq":99999999999,"t":5})")->seq, std::numeric_limits<int>::max());
    EXPECT_FALSE (read (R"({"v":1,"seq":1})").has_value());
    EXPECT_FALSE (read (R"({"v":1,"seq":1,"t":"5"})").has_value());
    EXPECT_FALSE (read (R"({"v":1,"t":5})").has_value());
    // 1e999 is beyond the range of a double, so it is refused as a time; as "t" it would also be
    // useless as the upper bound for event times.
    EXPECT_FALSE (read (R"({"v":1,"seq":1,"t":1e999})").has_value());
}

TEST (LessonProtocol, MutatedFramesNeverCrashAndStayInRange)
{
    TextMutator mutator ("{}[]\",:0123456789-.eE nulltrue\\", 4040);
    const juce::String seeds[] {
        relayed ("n", kNotesJson),
        relayed ("ping", R"({"t0":12.5})"),
        relayed ("pong", R"({"t0":1,"sid":"beef"})"),
        R"({"topic":"realtime:lesson-A","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})",
        R"({"topic":"realtime:lesson-A","event":"presence_diff","payload":{"joins":{"c3":{"metas":[{"phx_ref":"F4"}]}},"leaves":{"9f":{"metas":[{"phx_ref":"F2"}]}}},"ref":null})",
        R"({"topic":"realtime:lesson-A","event":"presence_state","payload":{"a\u00e9":{"metas":[{"x":[[{"y":"]}\""}],-1.5e-3],"phx_ref":"F1"},{"phx_ref":"F2"}]},"b":{"metas":[]}},"ref":null})",
    };

    constexpr int kRounds = 4000;
    int handled = 0;
    // The rounds take the six seeds in turn, so each kind of frame is altered at least 666 times.
    for (int round = 0; round < kRounds; ++round)
    {
        Seen seen;
        if (dispatch (mutator.mutate (seeds[(size_t) round % std::size (seeds)], 3), seen.handlers()))
            ++handled;
        // At most one, because a frame has a single event name. It may be 0 even when dispatch()
        // returns true, as presence is not counted.
        EXPECT_LE (seen.calls, 1);
        if (seen.notes)
        {
            EXPECT_LE (seen.notes->pedal, 127);
            EXPECT_GE (seen.notes->pedal, 0);
            for (const auto& e : seen.notes->events)
            {
                EXPECT_TRUE (e.status >= 0 && e.status <= 255 && e.data1 >= 0 && e.data1 <= 127 && e.data2 >= 0 && e.data2 <= 127);
                // Holds because a time later than "t" is set to "t", however the mutation changed
                // either number.
                EXPECT_LE (e.timeMs, seen.notes->t);
            }
            for (const auto& h : seen.notes->held)
                EXPECT_TRUE (h.note >= 0 && h.note <= 127 && h.velocity >= 0 && h.velocity <= 127);
        }
        // Whatever the alteration, a listed socket has a key that is not empty, and neither key
        // nor reference exceeds the byte limit. An empty reference is allowed.
        if (seen.presence)
            for (const auto* sockets : { &seen.presence->joins, &seen.presence->leaves })
                for (const auto& socket : *sockets)
                    EXPECT_TRUE (socket.key.isNotEmpty() && (size_t) socket.key.getNumBytesAsUTF8() <= kMaxPresenceKeyBytes
                                 && (size_t) socket.ref.getNumBytesAsUTF8() <= kMaxPresenceKeyBytes);
    }
    // Light mutations leave many frames readable: the check above saw real bodies.
    EXPECT_GT (handled, kRounds / 10);
}
