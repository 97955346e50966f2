#include "lesson/LessonIntake.h"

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

TEST (LessonIntake, EachSenderAndAllTogetherStayWithinTheirBudgets)
{
    const auto frame = [] (const juce::String& sender)
    { return sender.isEmpty() ? juce::String (R"({"ping":{"t0":5}})") : R"({"payload":{"sid":")" + sender + R"("}})"; };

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

    // Real senders each flooding at their cap: together no more than the total.
    LessonIntake crowd;
    int crowdTaken = 0;
    for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 1000; ++i)
            crowdTaken += crowd.admit (frame ("sender" + juce::String (s)), 0.0) ? 1 : 0;
    EXPECT_EQ (crowdTaken, LessonIntake::kMaxTotalMessagesPerSecond);

    // Frames without a sender share one budget, which a flood of them cannot grow.
    LessonIntake pings;
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += pings.admit (frame ({}), 0.0) ? 1 : 0;
    EXPECT_EQ (taken, LessonIntake::kMaxMessagesPerSecond);

    // Bytes: one sender's large frames up to its byte budget, everyone's up to the total.
    LessonIntake bytes;
    const auto big = [] (const juce::String& sender)
    { return R"({"sid":")" + sender + R"(","pad":")" + juce::String::repeatedString ("x", 64 * 1024 - 64) + "\"}"; };
    int bigTaken = 0;
    for (int i = 0; i < 10; ++i)
        bigTaken += bytes.admit (big ("a"), 0.0) ? 1 : 0;
    EXPECT_EQ (bigTaken, 4); // 4 x 64 KB: the fifth would pass 256 KB
    for (int s = 0; s < 10; ++s)
        for (int i = 0; i < 4; ++i)
            bigTaken += bytes.admit (big (juce::String (s)), 0.0) ? 1 : 0;
    EXPECT_EQ (bigTaken, 16); // 1 MB in all
}
