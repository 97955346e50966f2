// Made-up senders through the real socket: anyone holding a lesson's code may join its channel and
// send frames under any sender id, as many as it likes. A partner who joins by the code must still
// be heard whole.
#include "lesson/LessonClient.h"

#include "LessonCrowd.h"
#include "LessonRelayFixture.h"
#include "support/CapturedLog.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using namespace LessonProtocol;

constexpr const char* kCode = "CROWD1";
constexpr int kMadeUpSenders = 16;
// A wait only bounds a failure: an instrumented build on a loaded machine, with the crowd's
// frames to send and read besides, may take many times a quiet machine's second.
constexpr int kWaitMs = 60000;

class LessonCrowdRelayTest : public LessonRelayFixture
{
protected:
    LessonCrowdRelayTest()
        : LessonRelayFixture ("relay-lesson-crowd-key", kCode)
    {
    }

    void SetUp() override
    {
        LessonRelayFixture::SetUp();
        if (HasFatalFailure())
            return;
        crowd = std::make_unique<Crowd> (relay, kCode, Crowd::madeUp (kMadeUpSenders));
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return teacher->isJoined() && crowd->isJoined(); },
                                        kWaitMs));
    }

    void TearDown() override
    {
        LessonRelayFixture::TearDown();
        crowd.reset();
    }

    /** The student joins by the code while the crowd goes on sending. */
    void studentJoins (double crowdRate)
    {
        startStudent (CountingLink::counting (studentNotesSent));
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            crowd->sendDue (crowdRate);
                                            return student->isJoined(); },
                                        kWaitMs));
    }

    /** Pumps while the crowd sends and the student changes its key every step, so it sends a
        frame every 25 ms or so, as fast as a partner sends, until `done` (kWaitMs at most). */
    template <typename Condition>
    bool playUntil (double crowdRate, Condition done)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      crowd->sendDue (crowdRate);
                                      student->setLocalState ({ 48 + (++step % 24) }, false);
                                      return done(); },
                                  kWaitMs);
    }

    void play (int ms, double crowdRate)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        playUntil (crowdRate, [until]
                   { return juce::Time::getMillisecondCounterHiRes() >= until; });
    }

    /** The most of the student's note frames the relay sent the teacher within 500 ms (at the
        student's pace, some 17). */
    int largestBurstToTheTeacher() const
    {
        const auto frames = relay.frames();
        juce::var teacherConnection;
        for (const auto& f : frames)
            if (f["dir"] == "in" && f["text"].toString().contains (teacher->getSid()))
                teacherConnection = f["conn"];
        std::vector<double> times;
        for (const auto& f : frames)
            if (f["dir"] == "out" && f["conn"] == teacherConnection && f["text"].toString().contains ("\"sid\": \"" + student->getSid() + "\""))
                times.push_back ((double) f["t"]);
        int largest = 0;
        for (size_t first = 0, last = 0; last < times.size(); ++last)
        {
            while (times[last] - times[first] > 500.0)
                ++first;
            largest = std::max (largest, (int) (last - first + 1));
        }
        return largest;
    }

    /** The log lines saying frames of the student were dropped unread. */
    int studentDrops() const { return log.countContaining ("frames of sender '" + student->getSid() + "'"); }

    bool teacherHasTheStudentsStream() const
    {
        for (const auto& stream : teacher->streams())
            if (stream.sid == student->getSid())
                return true;
        return false;
    }

    /** The student's note frames the relay received. */
    int studentFramesSent() const
    {
        int count = 0;
        for (const auto& text : relay.textsReceived())
            count += text.contains ("\"sid\": \"" + student->getSid() + "\"") && text.contains ("\"event\": \"n\"") ? 1 : 0;
        return count;
    }

    CapturedLog log;
    std::unique_ptr<Crowd> crowd;
    int step = 0;
    std::shared_ptr<int> studentNotesSent = std::make_shared<int> (0);
};

// Sixteen made-up senders at two frames a second each take every playback place and, were a
// reserve theirs for having been heard, all of the second's total; the partner who then joins by
// the code is accepted, has every frame read and gets a place.
TEST_F (LessonCrowdRelayTest, MadeUpSendersLockNoPartnerOut)
{
    constexpr double crowdRate = 2.0 * kMadeUpSenders;
    pumpMessagesUntil ([&]
                       {
                           crowd->sendDue (crowdRate);
                           return false; },
                       3000);
    ASSERT_EQ (teacher->streams().size(), LessonPlayback::kMaxStrangers) << "the made-up senders hold every place they may";
    EXPECT_TRUE (teacher->acceptedPartners().empty());

    studentJoins (crowdRate);
    ASSERT_TRUE (playUntil (crowdRate, [this]
                            { return *studentNotesSent >= 60; }));

    EXPECT_EQ (teacher->acceptedPartners(), std::vector<juce::String> { student->getSid() });
    EXPECT_TRUE (teacherHasTheStudentsStream());
    EXPECT_EQ (studentDrops(), 0) << log.lines().joinIntoString ("\n");
    EXPECT_GE (studentFramesSent(), 60) << "the relay passed the student's frames on";
    EXPECT_EQ (teacher->framesDropped(), 0);

    // What the student holds sounds at the teacher's.
    student->setLocalState ({ 60, 64, 67 }, false);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        crowd->sendDue (crowdRate);
                                        return teacherTrack.velocity[60].load() == kKeyDownVelocity
                                               && teacherTrack.velocity[64].load() == kKeyDownVelocity
                                               && teacherTrack.velocity[67].load() == kKeyDownVelocity; },
                                    kWaitMs));
}

// The network holds the student's frames back until 60 have gathered (some 2 s) and then delivers
// them together, three times, while made-up senders flood past the second's total: every one is read.
TEST_F (LessonCrowdRelayTest, APartnersFramesHeldBackAndDeliveredTogetherAreAllReadUnderAFlood)
{
    constexpr double floodRate = 1200.0;
    constexpr int kBurst = 60;
    studentJoins (floodRate);
    ASSERT_TRUE (playUntil (floodRate, [this]
                            { return teacher->acceptedPartners() == std::vector<juce::String> { student->getSid() }; }));
    play (1000, floodRate);

    for (int burst = 0; burst < 3; ++burst)
    {
        relay.pause();
        const auto before = *studentNotesSent;
        ASSERT_TRUE (playUntil (floodRate, [&]
                                { return *studentNotesSent - before >= kBurst; }));
        relay.resume();
        play (1500, floodRate);
    }

    EXPECT_GT (teacher->framesDropped(), 0) << "the flood passed the second's total";
    EXPECT_GE (studentFramesSent(), 3 * kBurst) << "the relay passed the student's frames on";
    EXPECT_GE (largestBurstToTheTeacher(), kBurst);
    EXPECT_EQ (studentDrops(), 0) << log.lines().joinIntoString ("\n").substring (0, 4000);
    EXPECT_TRUE (teacherHasTheStudentsStream());
}
} // namespace
