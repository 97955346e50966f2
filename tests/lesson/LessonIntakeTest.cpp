#include "lesson/LessonIntake.h"
#include "support/CapturedLog.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

// Who wrote a frame decides what it is charged to: the service's own frames to nobody, a
// broadcast to the "sid" its body carries, and nothing a sender puts elsewhere in a frame.
TEST (LessonIntake, ReadsWhoWroteAFrameWithoutParsingIt)
{
    struct Case
    {
        const char* text;
        bool fromService;
        const char* sender;
    };
    const Case cases[] {
        { R"({"event":"broadcast","payload":{"event":"n","payload":{"v":1,"sid":"9f3a","seq":1}}})", false, "9f3a" },
        { R"({"topic":"t","event":"broadcast","payload":{"type":"broadcast","event":"n","payload":{"ev":[[1,144,60,90]],"sid" : "late"}},"ref":null})", false, "late" },
        { R"({"payload":{"payload":{"sid":"first"},"type":"broadcast"},"event":"broadcast"})", false, "first" }, // keys sorted
        { R"({"event":"broadcast","payload":{"payload":{"sid":"a","sid":"b"}}})", false, "b" },                  // the last, as parsed
        { R"({"event":"broadcast","payload":{"payload":{"sid":"a\"b"}}})", false, "a" },                         // cut at an escape
        { R"({"event":"broadcast","payload":{"payload":{"t0":5}}})", false, "" },
        // A "sid" anywhere but in the body names no sender.
        { R"({"event":"broadcast","sid":"top","payload":{"sid":"mid","payload":{"x":{"sid":"deep"}}}})", false, "" },
        { R"({"event":"broadcast","payload":{"payload":{"ev":[{"sid":"in-array"}],"held":["sid","x"]}}})", false, "" },
        { R"({"event":"broadcast","payload":{"payload":{"sid":12}}})", false, "" },
        { R"({"event":"broadcast","payload":[{"payload":{"sid":"array"}}]})", false, "" },
        { R"({"event":"broadcast","payload":{"payload":{"note":"\"sid\":\"quoted\""}}})", false, "" },
        // The service's frames, whatever the presence data of a socket holds.
        { R"({"event":"presence_state","payload":{"k1":{"metas":[{"phx_ref":"F1","sid":"flood00"}]}},"ref":null,"topic":"t"})", true, "" },
        { R"({"topic":"t","event":"presence_diff","payload":{"joins":{"k":{"metas":[{"phx_ref":"F2","payload":{"sid":"x"}}]}},"leaves":{}},"ref":null})", true, "" },
        { R"({"topic":"t","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})", true, "" },
        // What cannot be read as the service's is charged as a sender's.
        { R"({"event":"broadc\u0061st","payload":{"payload":{"sid":"x"}}})", false, "" },
        { R"({"event":"presence_st\u0061te","payload":{}})", false, "" },
        { R"({"topic":"t","payload":{"event":"presence_diff","payload":{"sid":"x"}}})", false, "" },
        { R"({"x":{"event":"phx_reply"}})", false, "" },
        { R"(["event","phx_reply"])", false, "" },
        { R"({"event":"phx_reply")", false, "" },
        { R"({"event":"phx_reply)", false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases)
    {
        const auto origin = LessonIntake::originOf (c.text);
        EXPECT_EQ (origin.fromService, c.fromService) << c.text;
        EXPECT_EQ (origin.sender, std::string_view (c.sender)) << c.text;
    }

    const auto longSender = R"({"event":"broadcast","payload":{"payload":{"sid":")" + std::string (200, 'a') + "\"}}}";
    EXPECT_EQ (LessonIntake::originOf (longSender).sender.size(), LessonIntake::kMaxSenderChars);
    const auto deep = R"({"event":"phx_reply","payload":)" + std::string (100, '[') + std::string (100, ']') + "}";
    EXPECT_FALSE (LessonIntake::originOf (deep).fromService) << "past the scan's depth nothing is the service's";
}

// Mutated frames never crash the scan nor make a sender of what is not a body's "sid": a sender
// read is always a piece of the frame's text.
TEST (LessonIntake, MutatedFramesNeverBreakTheScan)
{
    TextMutator mutator ("{}[]\",:\\ sideventbroadcastpayload", 1140);
    const std::string seeds[] {
        R"({"topic":"t","event":"broadcast","payload":{"type":"broadcast","event":"n","payload":{"v":1,"sid":"9f3a","seq":1,"held":[[60,100]]}},"ref":null})",
        R"({"event":"presence_state","payload":{"k1":{"metas":[{"phx_ref":"F1","sid":"flood00"}]}},"ref":null,"topic":"t"})",
    };
    int service = 0, named = 0;
    constexpr int kRounds = 4000;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto text = mutator.mutate (juce::String (seeds[round % 2]), 3).toStdString();
        const auto origin = LessonIntake::originOf (text);
        EXPECT_LE (origin.sender.size(), LessonIntake::kMaxSenderChars);
        if (! origin.sender.empty())
        {
            EXPECT_FALSE (origin.fromService);
            EXPECT_TRUE (origin.sender.data() >= text.data() && origin.sender.data() + origin.sender.size() <= text.data() + text.size());
            ++named;
        }
        service += origin.fromService ? 1 : 0;
    }
    // Light mutations leave many frames as they were: the checks above saw both kinds.
    EXPECT_GT (service, kRounds / 10);
    EXPECT_GT (named, kRounds / 10);
}

namespace
{
/** What a reserve unspent for long holds while few partners send: kReserveCarryMs of its pace. */
constexpr int kFullReserve = (int) (LessonIntake::kReserveCarryMs / 1000.0 * LessonIntake::kReservedMessagesPerSecond);

juce::String frameOf (const juce::String& sender)
{
    return sender.isEmpty() ? juce::String (R"({"event":"broadcast","payload":{"event":"ping","payload":{"t0":5}}})")
                            : R"({"event":"broadcast","payload":{"event":"n","payload":{"sid":")" + sender + R"("}}})";
}

const juce::String presenceFrame = R"({"event":"presence_diff","payload":{"joins":{"k":{"metas":[{"phx_ref":"F","sid":"a"}]}},"leaves":{}}})";

std::vector<juce::String> numbered (const juce::String& prefix, int count)
{
    std::vector<juce::String> names;
    for (int i = 0; i < count; ++i)
        names.push_back (prefix + juce::String (i));
    return names;
}
} // namespace

TEST (LessonIntake, EachSenderAndAllTogetherStayWithinTheirBudgets)
{
    const auto frame = frameOf;

    // One sender: exactly its cap of frames a second, then nothing until the next second.
    LessonIntake intake;
    for (int i = 0; i < LessonIntake::kMaxMessagesPerSecond; ++i)
        ASSERT_TRUE (intake.admit (frame ("a"), 100.0)) << i;
    EXPECT_FALSE (intake.admit (frame ("a"), 1099.0));
    EXPECT_TRUE (intake.admit (frame ("b"), 1099.0));
    EXPECT_TRUE (intake.admit (frame ("a"), 1100.0));

    // Senders made up frame by frame share one budget past kMaxSenders, and all of them the total.
    LessonIntake rotating;
    int admitted = 0;
    for (int i = 0; i < 20000; ++i)
        admitted += rotating.admit (frame (juce::String (i)), 5000.0) ? 1 : 0;
    EXPECT_EQ (admitted, (int) LessonIntake::kMaxSenders + LessonIntake::kMaxMessagesPerSecond);
    EXPECT_EQ (rotating.dropped(), 20000 - admitted);

    // Senders each flooding at their cap: together no more than the total. The service's own
    // frames are still read, and charged to nobody.
    LessonIntake crowd;
    int crowdTaken = 0;
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 1000; ++i)
            crowdTaken += crowd.admit (frame ("sender" + juce::String (s)), 0.0) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond);
    EXPECT_FALSE (crowd.admit (frame ({}), 0.0));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (crowd.admit (presenceFrame, 0.0)) << i;

    // Broadcasts without a sender share one budget, which a flood of them cannot grow.
    LessonIntake pings;
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += pings.admit (frame ({}), 0.0) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);

    // Bytes: one sender's large frames up to its byte budget, everyone's up to the total.
    LessonIntake bytes;
    const auto big = [] (const juce::String& sender)
    { return frameOf (sender).replace ("{\"sid\"", "{\"pad\":\"" + juce::String::repeatedString ("x", 64 * 1024 - 128) + "\",\"sid\""); };
    const auto size = (int) big ("a").getNumBytesAsUTF8();
    ASSERT_LE (size, 64 * 1024);
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big ("a"), 0.0) ? 1 : 0;
    EXPECT_EQ (bigTaken, 4); // 4 x 64 KB: the fifth would pass 256 KB
    for (int s = 0; s < 10; ++s)
        for (int i = 0; i < 4; ++i)
            bigTaken += bytes.admit (big (juce::String (s)), 0.0) ? 1 : 0;
    EXPECT_EQ (bigTaken, 16); // 1 MB: sixteen of a little under 64 KB
}

// The relay vouches for no "sid": a crowd of new senders, or one sender claiming an accepted
// partner's id, spends only what the reserves leave, and an accepted partner's reserve is its own.
TEST (LessonIntake, AcceptedPartnersKeepTheirReserveWhateverOthersSend)
{
    const std::vector<juce::String> partners { "alice", "bob" };

    // Sixteen new senders flood while the partners are silent, and take the second's total; the
    // partners who then send still have their reserves, no more.
    LessonIntake intake;
    intake.accept (partners);
    const auto flood = [&] (double ms)
    {
        int crowd = 0;
        for (int i = 0; i < 5000; ++i)
            crowd += intake.admit (frameOf ("forged" + juce::String (i % 16)), ms) ? 1 : 0;
        return crowd;
    };
    EXPECT_EQ (flood (0.0), LessonIntake::kMaxTotalMessagesPerSecond);
    for (const auto* partner : { "alice", "bob" })
        for (int i = 0; i < kFullReserve; ++i)
            ASSERT_TRUE (intake.admit (frameOf (partner), 10.0)) << partner << " " << i;
    EXPECT_FALSE (intake.admit (frameOf ("alice"), 20.0)) << "the pool is spent: past its reserve";
    // The next second their reserves are kept out of the total.
    EXPECT_EQ (flood (1000.0), LessonIntake::kMaxTotalMessagesPerSecond - 2 * LessonIntake::kReservedMessagesPerSecond);

    // One sender claiming alice's id takes alice's reserve and the pool, never bob's reserve.
    LessonIntake forged;
    forged.accept (partners);
    int taken = 0;
    for (int i = 0; i < 5000; ++i)
        taken += forged.admit (frameOf ("alice"), 0.0) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);
    for (int i = 0; i < kFullReserve; ++i)
        ASSERT_TRUE (forged.admit (frameOf ("bob"), 10.0)) << i;

    // A partner accepted within a second has its reserve at once, the pool spent or not; one no
    // longer listed has none.
    LessonIntake later;
    for (int i = 0; i < 5000; ++i)
        later.admit (frameOf ("forged" + juce::String (i % 16)), 0.0);
    EXPECT_FALSE (later.admit (frameOf ("alice"), 500.0));
    later.accept (partners);
    EXPECT_TRUE (later.admit (frameOf ("alice"), 500.0));
    later.accept ({ "bob" });
    EXPECT_FALSE (later.admit (frameOf ("alice"), 500.0));

    // A reserve holds bytes too: a partner's large frames past its share spend the pool.
    LessonIntake bytes;
    bytes.accept (partners);
    const auto big = frameOf ("alice").replace ("{\"sid\"", "{\"pad\":\"" + juce::String::repeatedString ("x", 40000) + "\",\"sid\"");
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big, 0.0) ? 1 : 0;
    EXPECT_EQ (bigTaken, 6); // 256 KB: six frames of 40 KB, three from the reserve (two seconds' worth) and three from the pool
}

// Being listed is not first come, first served. Listed sockets that send nothing cost the others
// nothing, however many they are; listed sockets that send share the reserves evenly, whoever
// came first, and leave the senders the lesson has not accepted one partner's full rate. A partner
// listed after them is read whole at a player's pace while sixteen made-up senders flood.
TEST (LessonIntake, ListedSocketsShareTheReservesEvenly)
{
    struct Case
    {
        const char* what;
        int idleListed;      // listed, never sending
        int listedSenders;   // listed, sending before the partner is listed
        int listedPerSecond; // what each of those sends
        int partnerPerSecond;
    };
    const Case cases[] {
        { "sixteen idle", 16, 0, 0, 40 },
        { "thirty-two idle", 32, 0, 0, 40 },
        { "sixteen at two a second", 0, 16, 2, 40 },
        { "sixteen flooding", 0, 16, 1000, 40 },
        { "every place but the partner's flooding", 0, (int) LessonPlayback::kMaxPartners - 1, 1000, LessonIntake::kPlayerMessagesPerSecond },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturedLog log;
        LessonIntake intake;
        auto listed = numbered ("idle", c.idleListed);
        const auto senders = numbered ("listed", c.listedSenders);
        listed.insert (listed.end(), senders.begin(), senders.end());
        intake.accept (listed);

        int partnerSent = 0, partnerRead = 0, strangersLastSecond = 0;
        for (int ms = 0; ms < 8000; ++ms)
        {
            if (ms == 3000)
            {
                listed.push_back ("partner");
                intake.accept (listed);
            }
            for (int i = 0; i < 2; ++i) // 2,000 frames a second under sixteen made-up ids
            {
                const bool read = intake.admit (frameOf ("made-up-" + juce::String ((ms * 2 + i) % 16)), ms);
                strangersLastSecond += read && ms >= 7000 ? 1 : 0;
            }
            for (const auto& sender : senders)
                if (c.listedPerSecond > 0 && ms % std::max (1, 1000 / c.listedPerSecond) == 0)
                    intake.admit (frameOf (sender), ms);
            if (ms >= 3000 && ms % (1000 / c.partnerPerSecond) == 0)
            {
                ++partnerSent;
                partnerRead += intake.admit (frameOf ("partner"), ms) ? 1 : 0;
            }
        }
        EXPECT_EQ (partnerRead, partnerSent);
        EXPECT_EQ (log.countContaining ("'partner'"), 0);
        EXPECT_GE (strangersLastSecond, LessonIntake::kReservedMessagesPerSecond) << "one partner's full rate is left to the others";
        if (c.listedSenders == 0)
            EXPECT_GE (strangersLastSecond, LessonIntake::kMaxTotalMessagesPerSecond - LessonIntake::kReservedMessagesPerSecond)
                << "idle listed sockets cost nothing";
    }
}

// A partner's reserve carries what it left unspent: frames held up by the network and then
// delivered together are all read while a crowd spends everything else.
TEST (LessonIntake, APartnersReserveCarriesItsFramesOverABurst)
{
    struct Case
    {
        int heldMs; // how long the network holds the partner's frames (one every 25 ms), every 4 s
        bool allRead;
    };
    const Case cases[] {
        { 1000, true },  // 41 at once, and 60 in the second they fall in: more than a second's reserve
        { 2250, true },  // 91 at once: nearly all two seconds carry
        { 2500, false }, // 101 at once: more than two seconds carry
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.heldMs) + " ms held");
        LessonIntake intake;
        intake.accept ({ "partner" });
        int read = 0, sent = 0, queued = 0;
        for (int ms = 0; ms < 16000; ms += 25)
        {
            for (int i = 0; i < 200; ++i)
                intake.admit (frameOf ("flood" + juce::String (i % 16)), ms);
            // Let go in the middle of a second, when the crowd has long spent the shared rest.
            const auto phase = ms % 4000;
            ++queued;
            if (phase >= 3500 - c.heldMs && phase < 3500)
                continue;
            for (; queued > 0; --queued, ++sent)
                read += intake.admit (frameOf ("partner"), ms) ? 1 : 0;
        }
        EXPECT_GT (sent, 600);
        EXPECT_EQ (read == sent, c.allRead) << read << " of " << sent;
    }
}

// A partner who has just joined keeps its floor from its first frame, whenever in a second it
// comes: however many accepted partners already flood (each far past its reserve, spending the
// shared rest) beside sixteen made-up senders (spending what is left to those not accepted),
// each of its frames at a partner's full rate is read, up to the reserves' even share once more
// partners send than the reserves hold in full.
TEST (LessonIntake, ANewcomerKeepsItsFloorFromItsFirstSecondWhilePartnersFlood)
{
    struct Case
    {
        int flooding;  // accepted partners sending 1,000 frames a second each from the start
        int joinsAtMs; // when the newcomer is accepted and starts sending
    };
    const Case cases[] {
        { 4, 3001 },
        { 4, 3500 },
        { 4, 3999 },
        { 5, 3500 },
        { 8, 3250 },
        { 14, 3750 },
        { 31, 3500 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flooding) + " flooding, the newcomer from " + juce::String (c.joinsAtMs) + " ms");
        // The floor: a partner's full rate, or the reserves' even share among all who send.
        const auto pace = std::min (LessonIntake::kReservedMessagesPerSecond, LessonIntake::kAllReservesMessagesPerSecond / (c.flooding + 1));
        ASSERT_GE (pace, c.flooding + 1 <= 15 ? LessonIntake::kReservedMessagesPerSecond : 23);

        CapturedLog log;
        LessonIntake intake;
        auto listed = numbered ("flooding", c.flooding);
        intake.accept (listed);
        int sent = 0, read = 0, readInFirstSecond = 0;
        for (int ms = 0; ms < 6000; ++ms)
        {
            if (ms == c.joinsAtMs)
            {
                listed.push_back ("newcomer");
                intake.accept (listed);
            }
            for (const auto& sender : numbered ("flooding", c.flooding))
                intake.admit (frameOf (sender), ms);
            for (int i = 0; i < 2; ++i)
                intake.admit (frameOf ("made-up-" + juce::String ((ms * 2 + i) % 16)), ms);
            // Evenly at its floor, its first frame the moment it is accepted.
            const auto due = ms >= c.joinsAtMs ? 1 + (ms - c.joinsAtMs) * pace / 1000 : 0;
            for (; sent < due; ++sent)
            {
                const auto taken = intake.admit (frameOf ("newcomer"), ms);
                read += taken ? 1 : 0;
                readInFirstSecond += taken && ms < c.joinsAtMs + 1000 ? 1 : 0;
            }
        }
        EXPECT_EQ (readInFirstSecond, pace) << "its first second";
        EXPECT_EQ (read, sent);
        EXPECT_EQ (log.countContaining ("'newcomer'"), 0);
        EXPECT_GT (intake.dropped(), 0) << "the others flooded past their budgets";
    }
}
