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
juce::String frameOf (const juce::String& sender)
{
    return sender.isEmpty() ? juce::String (R"({"ping":{"t0":5}})") : R"({"payload":{"sid":")" + sender + R"("}})";
}

/** The partners a lesson knows, as its playback lists them. */
std::vector<LessonPlayback::Stream> partnersNamed (std::initializer_list<const char*> sids)
{
    std::vector<LessonPlayback::Stream> partners (sids.size());
    size_t i = 0;
    for (const auto* sid : sids)
        partners[i++].sid = sid;
    return partners;
}

const std::vector<LessonPlayback::Stream> nobody;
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
    // frames without a sender keep.
    LessonIntake crowd;
    int crowdTaken = 0;
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 1000; ++i)
            crowdTaken += crowd.admit (frame ("sender" + juce::String (s)), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond - LessonIntake::kReservedMessagesPerSecond);
    for (int i = 0; i < 1000; ++i)
        crowdTaken += crowd.admit (frame ({}), 0.0, nobody) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond);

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

// The relay vouches for no "sid": a crowd of new senders, or one sender claiming a known
// partner's id, spends only what the reserves leave, and a known partner's reserve is its own.
TEST (LessonIntake, KnownPartnersKeepTheirReserveWhateverOthersSend)
{
    const auto partners = partnersNamed ({ "alice", "bob" });
    const int pool = LessonIntake::kMaxTotalMessagesPerSecond - 3 * LessonIntake::kReservedMessagesPerSecond;

    // Sixteen new senders flood first: together they take the pool, no more.
    LessonIntake intake;
    int crowd = 0;
    for (int i = 0; i < 5000; ++i)
        crowd += intake.admit (frameOf ("forged" + juce::String (i % 16)), 0.0, partners) ? 1 : 0;
    EXPECT_EQ (crowd, pool);
    for (const auto* partner : { "alice", "bob" })
        for (int i = 0; i < LessonIntake::kReservedMessagesPerSecond; ++i)
            ASSERT_TRUE (intake.admit (frameOf (partner), 10.0, partners)) << partner << " " << i;
    EXPECT_FALSE (intake.admit (frameOf ("alice"), 20.0, partners)) << "the pool is spent: past its reserve";
    for (int i = 0; i < LessonIntake::kReservedMessagesPerSecond; ++i)
        ASSERT_TRUE (intake.admit (frameOf ({}), 30.0, partners)) << "the service's frames keep theirs " << i;

    // One sender claiming alice's id takes alice's reserve and the pool, never bob's reserve.
    LessonIntake forged;
    int taken = 0;
    for (int i = 0; i < 5000; ++i)
        taken += forged.admit (frameOf ("alice"), 0.0, partners) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);
    for (int i = 0; i < LessonIntake::kReservedMessagesPerSecond; ++i)
        ASSERT_TRUE (forged.admit (frameOf ("bob"), 10.0, partners)) << i;

    // A partner known only from the next second on gets its reserve then.
    LessonIntake later;
    for (int i = 0; i < 5000; ++i)
        later.admit (frameOf ("forged" + juce::String (i % 16)), 0.0, nobody);
    EXPECT_FALSE (later.admit (frameOf ("alice"), 500.0, partners));
    EXPECT_TRUE (later.admit (frameOf ("alice"), 1000.0, partners));

    // A reserve holds bytes too: a partner's large frames past its share spend the pool.
    LessonIntake bytes;
    const auto big = R"({"sid":"alice","pad":")" + juce::String::repeatedString ("x", 40000) + "\"}";
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big, 0.0, partners) ? 1 : 0;
    EXPECT_EQ (bigTaken, 6); // 256 KB: six frames of 40 KB, one from the reserve and five from the pool
}

// Each sender whose frames were dropped is named once in the log, however long it floods; a
// sender's text reaches the log only as printable characters.
TEST (LessonIntake, DropsAreToldOncePerSender)
{
    CapturedLog log;
    LessonIntake intake;
    for (int second = 0; second < 5; ++second)
        for (int i = 0; i < 1000; ++i)
        {
            intake.admit (frameOf ("alice"), second * 1000.0 + i, nobody);
            intake.admit (frameOf ("bob\n\a"), second * 1000.0 + i, nobody);
            intake.admit (frameOf ({}), second * 1000.0 + i, nobody);
        }
    EXPECT_EQ (log.countContaining ("Lesson: frames of sender 'alice' past their budget are dropped unread"), 1);
    EXPECT_EQ (log.countContaining ("Lesson: frames of sender 'bob\?\?' past their budget"), 1);
    EXPECT_EQ (log.countContaining ("Lesson: frames without a sender past their budget"), 1);
    EXPECT_EQ (log.lines().size(), 3) << log.lines().joinIntoString ("\n");
    EXPECT_GT (intake.dropped(), 3 * 5 * 700);
}
