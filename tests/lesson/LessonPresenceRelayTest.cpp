// Who is present, through the real socket: sockets the service lists as present, idle or sending,
// a copy of a partner's id that comes and goes, presence data that names a flooding sender, and
// lists longer than any other frame may be. A partner who joins by the code is accepted, has every
// frame read and gets its stream.
#include "lesson/LessonClient.h"

#include "LessonCrowd.h"
#include "LessonRelayFixture.h"
#include "support/CapturedLog.h"
#include "support/Instrumented.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
using namespace LessonProtocol;

constexpr const char* kPresenceCode = "PRSNC1";
/** Generous: the machine is loaded, and an instrumented build is several times slower still. */
constexpr int kPresenceWaitMs = Instrumented::scaledMs (60000); // only a failure waits it out; a starved message loop sends slowly
/** Frames a second made-up senders flood with. An instrumented build reads every frame many
    times slower: a flood it cannot keep up with queues ahead of every client's timer in this one
    process, so there it floods no faster than it is read. */
constexpr double kPresenceFloodRate = Instrumented::kSanitized ? 200.0 : 2000.0;

/** A socket joined to the lesson under a presence key of its choosing and listed as present with
    the data it asks to be listed with; it may send note frames under its key at a steady pace. */
class Bystander
{
public:
    Bystander (const LessonRelay& relay, const juce::String& presenceKey, const juce::var& listedWith = object ({}))
        : key (presenceKey)
        , topic (topicFor (kPresenceCode))
        , data (listedWith)
    {
        socket.onOpen = [this]
        { socket.send (joinFrame (topic, 1, key)); };
        socket.onMessage = [this] (const juce::String& text)
        {
            if (tracked || ! text.contains ("\"phx_reply\"") || ! text.contains ("\"ref\": \"1\""))
                return;
            tracked = true;
            socket.send (frameText (topic, "presence", object ({ { "type", "presence" }, { "event", "track" }, { "payload", data } }), 2));
        };
        socket.open (relay.socketUrl());
    }

    /** Sends the note frames due at `rate` a second since the first call. */
    void sendDue (double rate)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (startedAt < 0.0)
            startedAt = now;
        const auto due = (juce::int64) ((now - startedAt) * rate / 1000.0);
        sent = std::max (sent, due - 1); // as the crowd, no backlog after a held-up loop
        for (; sent < due; ++sent)
        {
            Notes notes;
            notes.sid = key;
            notes.seq = sent + 1;
            notes.t = now;
            socket.send (broadcastFrame (topic, "n", notesBody (notes), (int) sent + 3));
        }
    }

    /** Closes the socket: the service lists it as gone. */
    void leave() { socket.close(); }

    const juce::String key;

private:
    LessonSocket socket;
    const juce::String topic;
    const juce::var data;
    bool tracked = false;
    double startedAt = -1.0;
    juce::int64 sent = 0;
};

enum class Copy
{
    none,
    before, // joins before the partner, leaves while the partner plays
    after   // joins and leaves while the partner plays
};

struct PresenceCase
{
    const char* name;
    int idleListed;       // listed sockets that send nothing
    int listedSenders;    // listed sockets sending two note frames a second each
    double floodRate;     // made-up senders' frames a second, not listed
    Copy copy;            // a socket listed under the partner's id
    bool planted;         // a listed socket whose presence data names the flooding sender
    int trackedBytes = 0; // an idle listed socket tracked with this much, repeated in every list
};

void PrintTo (const PresenceCase& c, std::ostream* os) { *os << c.name; }

class LessonPresenceRelayTest : public LessonRelayFixture, public ::testing::WithParamInterface<PresenceCase>
{
protected:
    LessonPresenceRelayTest()
        : LessonRelayFixture ("relay-lesson-presence-key", kPresenceCode)
    {
    }

    void TearDown() override
    {
        LessonRelayFixture::TearDown();
        bystanders.clear();
        copy.reset();
        flood.reset();
    }

    /** One step of everyone else's sending, and the student's key changing (so it sends a frame
        every 25 ms or so, as fast as a partner sends). */
    void step()
    {
        if (flood != nullptr)
            flood->sendDue (GetParam().floodRate);
        for (auto& b : bystanders)
            if (b->key.startsWith ("sending"))
                b->sendDue (2.0);
        if (student != nullptr && student->isJoined())
            student->setLocalState ({ 48 + (++keyStep % 24) }, false);
    }

    template <typename Condition>
    bool stepUntil (Condition done)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      step();
                                      return done(); },
                                  kPresenceWaitMs);
    }

    bool accepts (const juce::String& sid) const
    {
        const auto& accepted = teacher->acceptedPartners();
        return std::find (accepted.begin(), accepted.end(), sid) != accepted.end();
    }

    bool teacherHasTheStudentsStream() const
    {
        for (const auto& stream : teacher->streams())
            if (stream.sid == student->getSid())
                return true;
        return false;
    }

    /** Plays until the student has sent `more` note frames beyond those sent so far. */
    ::testing::AssertionResult studentSends (int more)
    {
        const auto until = *studentNotesSent + more;
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();
        int steps = 0;
        if (stepUntil ([&]
                       { ++steps; return *studentNotesSent >= until; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the student sent " << *studentNotesSent << " of " << until << " frames, state "
                                             << (int) student->getState() << ", steps " << steps << " in "
                                             << (juce::Time::getMillisecondCounterHiRes() - startedAt) << " ms, relay open "
                                             << relay.openConnections() << " joined " << relay.joinedConnections();
    }

    int studentDrops() const { return log.countContaining ("frames of sender '" + student->getSid() + "'"); }

    CapturedLog log;
    std::unique_ptr<Crowd> flood;
    std::vector<std::unique_ptr<Bystander>> bystanders;
    std::unique_ptr<Bystander> copy;
    std::shared_ptr<int> studentNotesSent = std::make_shared<int> (0);
    int keyStep = 0;
};

TEST_P (LessonPresenceRelayTest, APartnerWhoJoinsByTheCodeLosesNoFrame)
{
    const auto& c = GetParam();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return teacher->isJoined(); },
                                    kPresenceWaitMs));

    if (c.floodRate > 0.0)
    {
        flood = std::make_unique<Crowd> (relay, kPresenceCode, c.planted ? std::vector<juce::String> { "flood00" } : Crowd::madeUp());
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return flood->isJoined(); },
                                        kPresenceWaitMs));
    }
    for (int i = 0; i < c.idleListed; ++i)
        bystanders.push_back (std::make_unique<Bystander> (relay, "idle" + juce::String (i)));
    for (int i = 0; i < c.listedSenders; ++i)
        bystanders.push_back (std::make_unique<Bystander> (relay, "sending" + juce::String (i)));
    if (c.planted)
        bystanders.push_back (std::make_unique<Bystander> (relay, "planter", juce::JSON::parse (R"({"sid":"flood00"})")));
    if (c.trackedBytes > 0)
        bystanders.push_back (std::make_unique<Bystander> (relay, "heavy", object ({ { "note", juce::String::repeatedString ("x", c.trackedBytes) } })));

    makeStudent (CountingLink::counting (studentNotesSent));
    if (c.copy == Copy::before)
        copy = std::make_unique<Bystander> (relay, student->getSid());
    ASSERT_TRUE (stepUntil ([&]
                            { return teacher->acceptedPartners().size() == bystanders.size() + (copy != nullptr ? 1 : 0); }))
        << "the service lists every socket";
    // The crowd and the listed senders have been at it for a second before the partner joins.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    stepUntil ([until]
               { return juce::Time::getMillisecondCounterHiRes() >= until; });

    student->start (kPresenceCode);
    ASSERT_TRUE (stepUntil ([&]
                            { return student->isJoined() && accepts (student->getSid()); }));
    ASSERT_TRUE (studentSends (20));

    if (c.copy == Copy::after)
    {
        copy = std::make_unique<Bystander> (relay, student->getSid());
        ASSERT_TRUE (studentSends (20));
    }
    if (copy != nullptr)
    {
        const auto open = relay.openConnections();
        copy->leave();
        ASSERT_TRUE (stepUntil ([&]
                                { return relay.openConnections() < open; }))
            << "the relay saw the copy leave, and tells the others so";
    }
    if (c.planted)
    {
        // The teacher joins anew while the flooding sender is far past its budget; the list of
        // those present comes late, when that sender's second is spent.
        relay.setPresenceDelayMs (800);
        teacher->stop();
        teacher->start (kPresenceCode);
        ASSERT_TRUE (stepUntil ([&]
                                { return teacher->isJoined() && accepts (student->getSid()); }))
            << "the list naming the partner was read";
    }
    ASSERT_TRUE (studentSends (60));

    EXPECT_TRUE (accepts (student->getSid()));
    EXPECT_TRUE (teacherHasTheStudentsStream());
    EXPECT_EQ (studentDrops(), 0) << log.lines().joinIntoString ("\n").substring (0, 4000);
    const auto floodSenders = c.planted ? 1.0 : (double) Crowd::madeUp().size();
    if (c.floodRate > LessonIntake::kMaxTotalMessagesPerSecond || c.floodRate / floodSenders > LessonIntake::kMaxMessagesPerSecond)
        EXPECT_GT (teacher->framesDropped(), 0) << "the flood passed its budget";

    // What the student holds sounds at the teacher's.
    student->setLocalState ({ 60, 64, 67 }, false);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        if (flood != nullptr)
                                            flood->sendDue (c.floodRate);
                                        return teacherTrack.velocity[60].load() == kKeyDownVelocity
                                               && teacherTrack.velocity[64].load() == kKeyDownVelocity
                                               && teacherTrack.velocity[67].load() == kKeyDownVelocity; },
                                    kPresenceWaitMs));
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          LessonPresenceRelayTest,
                          ::testing::Values (PresenceCase { "SixteenIdleListed", 16, 0, 0.0, Copy::none, false },
                                             PresenceCase { "ThirtyTwoIdleListed", 32, 0, 0.0, Copy::none, false },
                                             PresenceCase { "SixteenListedSendingTwoASecond", 0, 16, 0.0, Copy::none, false },
                                             PresenceCase { "ACopyOfTheIdJoinsBeforeAndLeavesUnderAFlood", 0, 0, kPresenceFloodRate, Copy::before, false },
                                             PresenceCase { "ACopyOfTheIdJoinsAndLeavesAfterUnderAFlood", 0, 0, kPresenceFloodRate, Copy::after, false },
                                             PresenceCase { "APlantedSenderIdInPresenceDataUnderAFlood", 0, 0, kPresenceFloodRate, Copy::none, true },
                                             PresenceCase { "ASocketTracking70KBUnderAFlood", 0, 0, kPresenceFloodRate, Copy::none, false, 70 * 1024 }),
                          [] (const ::testing::TestParamInfo<PresenceCase>& tested)
                          { return std::string (tested.param.name); });
/** Lists longer than a frame of notes may be: a socket that tracked a large payload, which the
    service repeats in every list, or many sockets. */
struct LongListCase
{
    const char* name;
    int trackedBytes; // what one listed socket tracked
    int phantoms;     // sockets listed without a connection
};

void PrintTo (const LongListCase& c, std::ostream* os) { *os << c.name; }

class LessonLongPresenceRelayTest : public LessonRelayFixture, public ::testing::WithParamInterface<LongListCase>
{
protected:
    LessonLongPresenceRelayTest()
        : LessonRelayFixture ("relay-lesson-long-presence-key", kPresenceCode)
    {
    }

    void TearDown() override
    {
        LessonRelayFixture::TearDown();
        heavy.reset();
    }

    bool accepts (const juce::String& sid) const
    {
        const auto& accepted = teacher->acceptedPartners();
        return std::find (accepted.begin(), accepted.end(), sid) != accepted.end();
    }

    /** The longest list of those present the relay sent. */
    int longestListSent() const
    {
        int longest = 0;
        for (const auto& frame : relay.frames())
            if (frame["dir"] == "out" && frame["text"].toString().contains ("\"presence_state\""))
                longest = std::max (longest, frame["text"].toString().length());
        return longest;
    }

    std::unique_ptr<Bystander> heavy;
};

// The partner is present before the teacher joins: the list the teacher is sent names it among
// sockets that make the list far longer than a frame of notes may be, and the partner is accepted
// and heard.
TEST_P (LessonLongPresenceRelayTest, AListLongerThanANotesFrameNamesThePartner)
{
    const auto& c = GetParam();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return teacher->isJoined(); },
                                    kPresenceWaitMs));
    if (c.phantoms > 0)
        relay.addPhantoms (kPresenceCode, c.phantoms);
    if (c.trackedBytes > 0)
        heavy = std::make_unique<Bystander> (relay, "heavy", object ({ { "note", juce::String::repeatedString ("x", c.trackedBytes) } }));
    const auto listed = (size_t) c.phantoms + (heavy != nullptr ? 1 : 0);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return teacher->acceptedPartners().size() == listed; },
                                    kPresenceWaitMs))
        << "the lists of those who came are read: " << teacher->acceptedPartners().size() << " of " << listed;

    startStudent();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return student->isJoined() && accepts (student->getSid()); },
                                    kPresenceWaitMs));

    teacher->stop();
    teacher->start (kPresenceCode);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return teacher->isJoined() && teacher->acceptedPartners().size() == listed + 1; },
                                    kPresenceWaitMs))
        << "the whole list is read: " << teacher->acceptedPartners().size() << " of " << listed + 1;
    EXPECT_TRUE (accepts (student->getSid()));
    EXPECT_GT (longestListSent(), kMaxFrameChars);

    student->setLocalState ({ 60, 64, 67 }, false);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return teacherTrack.velocity[60].load() == kKeyDownVelocity
                                             && teacherTrack.velocity[64].load() == kKeyDownVelocity
                                             && teacherTrack.velocity[67].load() == kKeyDownVelocity; },
                                    kPresenceWaitMs));
    EXPECT_EQ (teacher->framesDropped(), 0);
}

INSTANTIATE_TEST_SUITE_P (Lists,
                          LessonLongPresenceRelayTest,
                          ::testing::Values (LongListCase { "ASocketTracking70KB", 70 * 1024, 0 },
                                             LongListCase { "ElevenHundredSockets", 0, 1100 }),
                          [] (const ::testing::TestParamInfo<LongListCase>& tested)
                          { return std::string (tested.param.name); });
} // namespace
