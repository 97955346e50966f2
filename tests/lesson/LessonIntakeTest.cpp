#include "lesson/LessonIntake.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

TEST (LessonIntake, FindsTheSenderWithoutReadingTheFrame)
{
    struct Case
    {
        const char* text;
        const char* sender;
    };
    const Case cases[] {
        { R"({"payload":{"payload":{"v":1,"sid":"9f3a","seq":1}}})", "9f3a" },
        { R"({"payload":{"payload":{"ev":[[1,144,60,90]],"held":[[60,90]],"sid" : "late"}}})", "late" }, // keys in another order
        { R"({"note":"sid","x":{"sid":"real"}})", "real" },                                              // "sid" as a value first
        { R"({"sid":12,"y":{"sid":"text"}})", "text" },                                                  // a number is no sender
        { R"({"sid":"a\"b"})", "a" },                                                                    // cut at an escape
        { R"({"ping":{"t0":5}})", "" },
        { R"({"sid":")", "" },
        { R"("sid")", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LessonIntake::senderOf (c.text), std::string_view (c.sender)) << c.text;

    const auto longSender = "{\"sid\":\"" + std::string (200, 'a') + "\"}";
    EXPECT_EQ (LessonIntake::senderOf (longSender).size(), LessonIntake::kMaxSenderChars);
}

namespace
{
/** What a reserve unspent for long holds: kReserveCarryMs of its pace. */
constexpr int kFullReserve = (int) (LessonIntake::kReserveCarryMs / 1000.0 * LessonIntake::kReservedMessagesPerSecond);

juce::String frameOf (const juce::String& sender)
{
    return sender.isEmpty() ? juce::String (R"({"ping":{"t0":5}})") : R"({"payload":{"sid":")" + sender + R"("}})";
}

const std::vector<juce::String> nobody;
} // namespace

TEST (LessonIntake, EachSenderAndAllTogetherStayWithinTheirBudgets)
{
    const auto frame = frameOf;

    // One sender: exactly its cap of frames a second, then nothing until the next second.
    LessonIntake intake;
    for (int i = 0; i < LessonIntake::kMaxMessagesPerSecond; ++i)
        ASSERT_TRUE (intake.admit (frame ("a"), 100.0, nobody)) << i;
    EXPECT_FALSE (intake.admit (frame ("a"), 1099.0, nobody));
    EXPECT_TRUE (intake.admit (frame ("b"), 1099.0, nobody));
    EXPECT_TRUE (intake.admit (frame ("a"), 1100.0, nobody));

    // Senders made up frame by frame share one budget past kMaxSenders, and all of them the total.
    LessonIntake rotating;
    int admitted = 0;
    for (int i = 0; i < 20000; ++i)
        admitted += rotating.admit (frame (juce::String (i)), 5000.0, nobody) ? 1 : 0;
    EXPECT_EQ (admitted, (int) LessonIntake::kMaxSenders + LessonIntake::kMaxMessagesPerSecond);
    EXPECT_EQ (rotating.dropped(), 20000 - admitted);

    // Senders each flooding at their cap: together no more than the total, less the reserve the
    // frames without a sender keep, which holds what it left unspent.
    LessonIntake crowd;
    int crowdTaken = 0;
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 1000; ++i)
            crowdTaken += crowd.admit (frame ("sender" + juce::String (s)), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond - LessonIntake::kReservedMessagesPerSecond);
    for (int i = 0; i < 1000; ++i)
        crowdTaken += crowd.admit (frame ({}), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond - LessonIntake::kReservedMessagesPerSecond + kFullReserve);

    // Frames without a sender share one budget, which a flood of them cannot grow.
    LessonIntake pings;
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += pings.admit (frame ({}), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);

    // Bytes: one sender's large frames up to its byte budget, everyone's up to the total.
    LessonIntake bytes;
    const auto big = [] (const juce::String& sender)
    { return R"({"sid":")" + sender + R"(","pad":")" + juce::String::repeatedString ("x", 64 * 1024 - 64) + "\"}"; };
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big ("a"), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (bigTaken, 4); // 4 x 64 KB: the fifth would pass 256 KB
    for (int s = 0; s < 10; ++s)
        for (int i = 0; i < 4; ++i)
            bigTaken += bytes.admit (big (juce::String (s)), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (bigTaken, 15); // 1 MB less the service's reserve: fifteen of 64 KB
}

// The relay vouches for no "sid": a crowd of new senders, or one sender claiming an accepted
// partner's id, spends only what the reserves leave, and an accepted partner's reserve is its own.
TEST (LessonIntake, AcceptedPartnersKeepTheirReserveWhateverOthersSend)
{
    const std::vector<juce::String> partners { "alice", "bob" };
    const int pool = LessonIntake::kMaxTotalMessagesPerSecond - 3 * LessonIntake::kReservedMessagesPerSecond;

    // Sixteen new senders flood first: together they take the pool, no more.
    LessonIntake intake;
    int crowd = 0;
    for (int i = 0; i < 5000; ++i)
        crowd += intake.admit (frameOf ("forged" + juce::String (i % 16)), 0.0, partners) ? 1 : 0;
    EXPECT_EQ (crowd, pool);
    for (const auto* partner : { "alice", "bob" })
        for (int i = 0; i < kFullReserve; ++i)
            ASSERT_TRUE (intake.admit (frameOf (partner), 10.0, partners)) << partner << " " << i;
    EXPECT_FALSE (intake.admit (frameOf ("alice"), 20.0, partners)) << "the pool is spent: past its reserve";
    for (int i = 0; i < kFullReserve; ++i)
        ASSERT_TRUE (intake.admit (frameOf ({}), 30.0, partners)) << "the service's frames keep theirs " << i;

    // One sender claiming alice's id takes alice's reserve and the pool, never bob's reserve.
    LessonIntake forged;
    int taken = 0;
    for (int i = 0; i < 5000; ++i)
        taken += forged.admit (frameOf ("alice"), 0.0, partners) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);
    for (int i = 0; i < LessonIntake::kReservedMessagesPerSecond; ++i)
        ASSERT_TRUE (forged.admit (frameOf ("bob"), 10.0, partners)) << i;

    // A partner accepted within a second has its reserve at once, the pool spent or not.
    LessonIntake later;
    for (int i = 0; i < 5000; ++i)
        later.admit (frameOf ("forged" + juce::String (i % 16)), 0.0, nobody);
    EXPECT_FALSE (later.admit (frameOf ("alice"), 500.0, nobody));
    EXPECT_TRUE (later.admit (frameOf ("alice"), 500.0, partners));

    // A reserve holds bytes too: a partner's large frames past its share spend the pool.
    LessonIntake bytes;
    const auto big = R"({"sid":"alice","pad":")" + juce::String::repeatedString ("x", 40000) + "\"}";
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big, 0.0, partners) ? 1 : 0;
    EXPECT_EQ (bigTaken, 6); // 256 KB: six frames of 40 KB, three from the reserve (two seconds' worth) and three from the pool
}

// Senders whose frames were once let through are not partners: sixteen made-up ones sending
// steadily before a partner joins neither keep reserves nor take the partner's frames.
TEST (LessonIntake, MadeUpSendersKeepNoReserve)
{
    LessonIntake intake;
    const auto forged = [] (int i)
    { return frameOf ("made-up-" + juce::String (i)); };
    int dropped = 0;
    // Three seconds of sixteen senders at two frames a second each, then they flood: together
    // they spend the shared rest of each second, never a reserve.
    for (int ms = 0; ms < 3000; ms += 500)
        for (int s = 0; s < 16; ++s)
            dropped += intake.admit (forged (s), ms, nobody) ? 0 : 1;
    EXPECT_EQ (dropped, 0);

    const std::vector<juce::String> partners { "partner" };
    int crowd = 0, partner = 0;
    for (int ms = 3000; ms < 6000; ms += 25)
    {
        for (int i = 0; i < 40; ++i)
            crowd += intake.admit (forged (i % 16), ms, partners) ? 1 : 0;
        partner += intake.admit (frameOf ("partner"), ms, partners) ? 1 : 0;
    }
    EXPECT_EQ (partner, 120) << "every partner frame, a frame every 25 ms";
    const int pool = LessonIntake::kMaxTotalMessagesPerSecond - 2 * LessonIntake::kReservedMessagesPerSecond;
    EXPECT_EQ (crowd, 3 * pool) << "the crowd shares what the reserves leave, nothing more";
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
    const std::vector<juce::String> partners { "partner" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.heldMs) + " ms held");
        LessonIntake intake;
        int read = 0, sent = 0, queued = 0;
        for (int ms = 0; ms < 16000; ms += 25)
        {
            for (int i = 0; i < 200; ++i)
                intake.admit (frameOf ("flood" + juce::String (i % 16)), ms, partners);
            // Let go in the middle of a second, when the crowd has long spent the shared rest.
            const auto phase = ms % 4000;
            ++queued;
            if (phase >= 3500 - c.heldMs && phase < 3500)
                continue;
            for (; queued > 0; --queued, ++sent)
                read += intake.admit (frameOf ("partner"), ms, partners) ? 1 : 0;
        }
        EXPECT_GT (sent, 600);
        EXPECT_EQ (read == sent, c.allRead) << read << " of " << sent;
    }
}
