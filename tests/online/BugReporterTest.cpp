#include "online/BugReporter.h"
#include "LocalHttpServer.h"
#include "base/OutsideText.h"
#include "base/SafeJson.h"
#include "online/BuildSettings.h"
#include "online/TonariumSupabase.h"
#include "support/CapturedLog.h"
#include "support/Mutator.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
constexpr const char* kSentSentence = "Your report has been sent. We'll look into it.";
constexpr const char* kUnreachableSentence = "Couldn't reach the server. Check your connection and try again.";
constexpr const char* kRejectedSentence = "The server couldn't accept the report. Please try again later.";

/** A reporter pointed at a loopback server; each report waits for its answer. */
class BugReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        BuildSettings::overrideSupabase (server.baseUrl(), "header.payload.signature");
    }

    void TearDown() override { BuildSettings::overrideSupabase ({}, {}); }

    std::optional<BugReporter::Result> send (BugReporter::Report report, int timeoutMs = BugReporter::kRequestTimeoutMs)
    {
        std::optional<BugReporter::Result> result;
        BugReporter::submit (
            std::move (report), alive, [&result] (BugReporter::Result r)
            { result = r; },
            timeoutMs);
        pumpMessagesUntil ([&result]
                           { return result.has_value(); },
                           20000);
        return result;
    }

    static BugReporter::Report report (const juce::String& description = "It froze")
    {
        return { description, {}, {}, false };
    }

    LocalHttpServer server;
    BugReporter::AliveFlag alive = std::make_shared<std::atomic<bool>> (true);
};

juce::File writeLog (const juce::String& name, const juce::MemoryBlock& bytes)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bugreporter-test").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** An object like the window's facts: a padding text, crash records and MIDI inputs. */
juce::var facts (int paddingChars, int crashes, int inputs, int crashChars = 1000)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("appVersion", "0.1.8");
    o->setProperty ("padding", juce::String::repeatedString ("p", paddingChars));
    juce::Array<juce::var> inputList, crashList;
    for (int i = 0; i < inputs; ++i)
    {
        juce::DynamicObject::Ptr input = new juce::DynamicObject();
        input->setProperty ("name", "Input " + juce::String (i) + juce::String::repeatedString ("i", 180));
        input->setProperty ("listening", true);
        inputList.add (input.get());
    }
    o->setProperty ("midiInputs", inputList);
    for (int i = 0; i < crashes; ++i)
    {
        juce::DynamicObject::Ptr crash = new juce::DynamicObject();
        crash->setProperty ("summary", juce::String (i) + juce::String::repeatedString ("c", crashChars));
        crashList.add (crash.get());
    }
    if (crashes > 0)
        o->setProperty ("recentCrashes", crashList);
    return o.get();
}

int sizeOf (const juce::var& list)
{
    return list.isArray() ? list.size() : -1;
}
} // namespace

TEST_F (BugReporterTest, PostsTheBodyInTheServicesOrderWithItsHeaders)
{
    CapturedLog log;
    server.answerWith (200, "17");
    const auto description = juce::String::fromUTF8 ("Quote \" back\\slash\nline\ttab \x01 ünï 🎹");

    juce::DynamicObject::Ptr info = new juce::DynamicObject();
    info->setProperty ("appVersion", "0.1.8");
    info->setProperty ("wrapper", "Standalone");
    const auto result = send ({ description, {}, info.get(), false });

    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->status, BugReporter::Status::sent);
    EXPECT_EQ (result->reportId, 17);
    EXPECT_EQ (result->message, kSentSentence);
    EXPECT_TRUE (log.contains ("Bug report submitted, id=17 (no log)"));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["path"].toString(), "/rest/v1/rpc/submit_bug_report");
    EXPECT_EQ (LocalHttpServer::header (request, "apikey"), "header.payload.signature");
    EXPECT_EQ (LocalHttpServer::header (request, "Authorization"), "Bearer header.payload.signature");
    EXPECT_EQ (LocalHttpServer::header (request, "Content-Type"), "application/json");
    EXPECT_EQ (LocalHttpServer::header (request, "Accept"), "application/json");

    // JUCE writes one line with a blank after each separator; the service reads any JSON.
    const auto expected = "{\"p_device_hash\": \"" + TonariumSupabase::deviceHash() + "\", \"p_app_version\": \"0.1.8\", \"p_platform\": \""
                          + juce::SystemStats::getOperatingSystemName() + "\", \"p_wrapper\": \"Standalone\", \"p_host\": null, "
                          + R"("p_description": "Quote \" back\\slash\nline\ttab \u0001 \u00fcn\u00ef \ud83c\udfb9", )"
                          + R"("p_contact_email": null, "p_system_info": {"appVersion": "0.1.8", "wrapper": "Standalone"}, "p_log_tail": ""})";
    EXPECT_EQ (request["body"].toString(), expected);
    EXPECT_FALSE (info->hasProperty ("truncated")) << "the caller's object is left alone";
}

TEST_F (BugReporterTest, AGivenEmailAndALongDescriptionGoOutAsText)
{
    server.answerWith (200, "3");
    const auto description = juce::String::repeatedString (juce::String::fromUTF8 ("é\""), 2500);
    const auto result = send ({ description, "name@", {}, false });
    ASSERT_TRUE (result.has_value());
    const auto body = SafeJson::parse (server.requests().getReference (0)["body"].toString());
    EXPECT_EQ (body["p_contact_email"].toString(), "name@");
    EXPECT_EQ (body["p_description"].toString(), description);
    EXPECT_TRUE (body["p_system_info"].isVoid());
}

TEST_F (BugReporterTest, EachAnswerGivesOneSentence)
{
    struct Case
    {
        const char* name;
        int status;
        juce::String body, contentType;
        BugReporter::Status expected;
        juce::int64 reportId;
        juce::String sentence, logLine;
    };
    const juce::String html = "<html><body><h1>Internal Server Error</h1></body></html>";
    const Case cases[] {
        { "whole id", 200, "17", "application/json", BugReporter::Status::sent, 17, kSentSentence, "Bug report submitted, id=17 (no log)" },
        { "fractional id", 200, "17.9", "application/json", BugReporter::Status::sent, 17, kSentSentence, "Bug report submitted, id=17 (no log)" },
        { "id beyond 64 bits", 200, "1e300", "application/json", BugReporter::Status::sent, 0, kSentSentence, "Bug report submitted, id=0 (no log)" },
        { "rate limit first", 429, R"({"message":"Rate Limit exceeded"})", "application/json", BugReporter::Status::rateLimited, 0, "Too many reports have been sent recently. Please try again later.", "Bug report rejected: Rate Limit exceeded" },
        { "rate limit later", 400, R"({"message":"slow down: rate limit"})", "application/json", BugReporter::Status::rejected, 0, kRejectedSentence, "Bug report rejected: slow down: rate limit" },
        { "email before description", 400, R"({"message":"bad description and EMAIL"})", "application/json", BugReporter::Status::invalidInput, 0, "That email address doesn't look right.", "Bug report rejected: bad description and EMAIL" },
        { "description", 400, R"({"message":"Description too long"})", "application/json", BugReporter::Status::invalidInput, 0, "Please keep the description under 5000 characters.", "Bug report rejected: Description too long" },
        { "object without message", 200, R"({"id":5})", "application/json", BugReporter::Status::rejected, 0, kRejectedSentence, "Bug report rejected: (no message)" },
        { "HTML 500", 500, html, "text/html", BugReporter::Status::rejected, 0, kRejectedSentence, "Bug report rejected: (no message)" },
        { "302 going nowhere", 302, {}, "text/html", BugReporter::Status::rejected, 0, kRejectedSentence, "Bug report rejected: (no message)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CapturedLog log;
        server.answerWith (c.status, c.body, c.contentType);
        const auto result = send (report());
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->status, c.expected);
        EXPECT_EQ (result->reportId, c.reportId);
        EXPECT_EQ (result->message, c.sentence);
        EXPECT_TRUE (log.contains (c.logLine)) << log.lines().joinIntoString ("\n");
    }
}

TEST_F (BugReporterTest, NoAnswerIsUnreachableAndLeavesNoLogLine)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        int timeoutMs;
    };
    const Case cases[] {
        { "immediate close", [this]
          { server.setScenario ("close"); },
          BugReporter::kRequestTimeoutMs },
        // The service's own stall takes as long as the timeout: a shorter one stands in for 15 s.
        { "stall past the timeout", [this]
          { server.setScenario ("stall"); },
          400 },
        { "closed port", []
          { BuildSettings::overrideSupabase (LocalHttpServer::closedPortUrl(), "key"); },
          BugReporter::kRequestTimeoutMs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CapturedLog log;
        c.arrange();
        const auto started = juce::Time::getMillisecondCounter();
        const auto result = send (report(), c.timeoutMs);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->status, BugReporter::Status::unreachable);
        EXPECT_EQ (result->message, kUnreachableSentence);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u) << "the timeout ends the wait";
        EXPECT_EQ (log.countContaining ("Bug report"), 0);
        server.release();
    }
}

// The service's key rides in the headers and the report holds what the user wrote, their e-mail
// and the log's tail: a redirect may not carry either to anyone but the service itself.
TEST_F (BugReporterTest, ARedirectToAnotherOriginTakesNeitherTheKeyNorTheReport)
{
    LocalHttpServer elsewhere;
    ASSERT_TRUE (elsewhere.isRunning());
    elsewhere.setScenario ("json42");

    for (const int status : { 301, 302, 303, 307, 308 })
    {
        SCOPED_TRACE (status);
        const auto before = server.requests().size();
        server.answerWith (status, {}, "application/json", elsewhere.baseUrl() + "/rest/v1/rpc/submit_bug_report");

        const auto result = send ({ "secret description", "me@example.com", {}, true });
        ASSERT_TRUE (result.has_value());
        EXPECT_NE (result->status, BugReporter::Status::sent);

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), before + 1);
        EXPECT_TRUE (requests.getLast()["body"].toString().contains ("secret description"));
        EXPECT_TRUE (elsewhere.requests().isEmpty()) << "the other origin was asked: " << juce::JSON::toString (elsewhere.requests()[0]);
    }

    // Within the service's own origin a redirect is still followed with everything it needs.
    server.setScenario ("redirect");
    const auto result = send (report ("same origin"));
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->status, BugReporter::Status::sent);
    const auto last = server.requests().getLast();
    EXPECT_EQ (last["path"].toString(), "/redirected");
    EXPECT_EQ (LocalHttpServer::header (last, "apikey"), "header.payload.signature");
    EXPECT_TRUE (last["body"].toString().contains ("same origin"));
}

namespace
{
/** Facts that fail as the report's job writes them, as anything the job calls might. */
class ThrowingFacts final : public juce::DynamicObject
{
public:
    Ptr clone() override { return new ThrowingFacts(); }
    void writeAsJSON (juce::OutputStream&, int, bool, int) override { throw std::runtime_error ("cannot be written"); }
};
} // namespace

TEST_F (BugReporterTest, AJobThatThrowsStillAnswers)
{
    const auto result = send ({ "It froze", {}, juce::var (new ThrowingFacts()), false });
    ASSERT_TRUE (result.has_value()) << "no answer: the dialog would say \"Sending...\" for good";
    EXPECT_EQ (result->status, BugReporter::Status::unreachable);
    EXPECT_FALSE (result->message.isEmpty());
}

TEST_F (BugReporterTest, WithoutServiceSettingsNothingIsSent)
{
    BuildSettings::overrideSupabase ({}, {});
    if (TonariumSupabase::isConfigured())
        GTEST_SKIP() << "this build has service settings";

    const auto result = send (report());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->status, BugReporter::Status::unreachable);
    EXPECT_EQ (result->message, TonariumSupabase::kNotConfigured);
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (BugReporterTest, AnOwnerThatWentAwayIsNeverCalled)
{
    // Gone while the request is in flight, and gone after the answer was posted but before it ran.
    for (const bool goneBeforeAnswer : { true, false })
    {
        SCOPED_TRACE (goneBeforeAnswer);
        alive = std::make_shared<std::atomic<bool>> (true);
        CapturedLog log;
        server.setScenario ("stall");
        int calls = 0;
        const auto requestsBefore = server.requests().size();
        BugReporter::submit (report(), alive, [&calls] (BugReporter::Result)
                             { ++calls; });
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, 10000));

        if (goneBeforeAnswer)
            alive->store (false);
        server.release();
        // The message loop stays still meanwhile, so a posted answer waits in its queue.
        for (int i = 0; i < 500 && log.countContaining ("Bug report rejected") == 0; ++i)
            juce::Thread::sleep (20);
        ASSERT_GT (log.countContaining ("Bug report rejected"), 0);
        juce::Thread::sleep (50); // the job posts (or drops) its answer right after the line
        alive->store (false);
        ASSERT_TRUE (runPostedMessages());
        EXPECT_EQ (calls, 0);
    }
}

TEST (BugReporterLogTail, KeepsTheLastBytesFromALineStart)
{
    const auto line = juce::String::repeatedString ("x", 99) + "\n"; // 100 bytes
    const auto whole = juce::String::repeatedString (line, 655) + juce::String::repeatedString ("y", 35) + "\n";
    ASSERT_EQ (whole.getNumBytesAsUTF8(), (size_t) BugReporter::kLogTailBytes);

    struct Case
    {
        const char* name;
        juce::String text, expected;
    };
    const Case cases[] {
        { "exactly the limit is kept whole", whole, whole },
        { "one byte more loses its partial first line", "z" + whole, whole.fromFirstOccurrenceOf ("\n", false, false) },
        { "no line break in a cut tail leaves nothing", juce::String::repeatedString ("n", 70000), {} },
        { "a short log without a line break is kept", "just one line", "just one line" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeLog ("tail.log", bytesOf (c.text));
        EXPECT_EQ (BugReporter::logTail (file, "/home/tester"), c.expected);
    }

    EXPECT_EQ (BugReporter::logTail (juce::File(), "/home/tester"), juce::String()) << "no log open";
    EXPECT_EQ (BugReporter::logTail (writeLog ("tail.log", {}).getParentDirectory(), "/home/tester"), juce::String()) << "a folder";
    EXPECT_EQ (BugReporter::logTail (juce::File ("/dev/zero"), "/home/tester"), juce::String()) << "a device";
}

TEST (BugReporterLogTail, HidesTheHomeFolderInAnyCaseButNeverTheRoot)
{
    const auto file = writeLog ("home.log", bytesOf ("open /home/Tester/song.mid\nsaved /HOME/TESTER/a.xml in /home/tester\n"));
    EXPECT_EQ (BugReporter::logTail (file, "/home/Tester"), "open ~/song.mid\nsaved ~/a.xml in ~\n");
    EXPECT_EQ (BugReporter::logTail (file, "/"), "open /home/Tester/song.mid\nsaved /HOME/TESTER/a.xml in /home/tester\n");
}

TEST (BugReporterLogTail, GoesOutAsValidUtf8WhateverTheLogHolds)
{
    // Logs with stray bytes, cut sequences and zero bytes, their tails cut anywhere.
    const auto text = juce::String::repeatedString (juce::String::fromUTF8 ("日本 /home/tester ü\n"), 4000);
    fuzzRounds (40, [&text] (juce::Random& random)
                {
                    auto bytes = bytesOf (text);
                    auto* data = static_cast<char*> (bytes.getData());
                    for (int i = 0; i < 16; ++i)
                        data[random.nextInt ((int) bytes.getSize())] = (char) random.nextInt (256);
                    bytes.setSize (bytes.getSize() - (size_t) random.nextInt (64));
                    const auto tail = BugReporter::logTail (writeLog ("fuzz.log", bytes), "/home/tester");
                    ASSERT_TRUE (OutsideText::isValidUtf8 (tail.toRawUTF8(), tail.getNumBytesAsUTF8()));
                    ASSERT_FALSE (tail.contains ("/home/tester"));
                    const auto body = BugReporter::requestBody ({ "d", {}, {}, true }, "hash", {}, tail);
                    ASSERT_TRUE (SafeJson::parse (body).isObject()); });
}

TEST (BugReporterSystemInfo, StaysWithinTheBudgetGivingWayInOrder)
{
    struct Case
    {
        const char* name;
        int padding, crashes, inputs;
        int crashesLeft, inputsLeft; // -1: the key is gone
        bool truncated;
    };
    const Case cases[] {
        { "under the budget", 13000 - 500, 0, 0, -1, 0, false },
        { "crash records go from the end", 11500, 3, 4, 1, 4, true },
        { "then the whole crash list", 12500, 2, 4, -1, 4, true },
        { "then MIDI inputs from the end", 13600, 1, 4, -1, 1, true },
        { "then both lists", 14100, 1, 2, -1, -1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto original = facts (c.padding, c.crashes, c.inputs);
        const auto before = juce::JSON::toString (original, true);
        const auto trimmed = BugReporter::trimmedSystemInfo (original);

        EXPECT_EQ (juce::JSON::toString (original, true), before) << "the caller's object is left alone";
        EXPECT_EQ (sizeOf (trimmed["recentCrashes"]), c.crashesLeft);
        EXPECT_EQ (sizeOf (trimmed["midiInputs"]), c.inputsLeft);
        EXPECT_EQ (trimmed.getDynamicObject()->hasProperty ("truncated"), c.truncated);
        if (c.truncated)
        {
            EXPECT_TRUE ((bool) trimmed["truncated"]);
            if (c.inputsLeft >= 0)
                EXPECT_LE (juce::JSON::toString (trimmed, true).length() - juce::String (",\"truncated\":true").length(), BugReporter::kSystemInfoBudgetChars);
        }
    }

    const auto bare = juce::JSON::toString (facts (0, 0, 0), true).length();
    const auto small = facts (13000 - bare, 0, 0);
    ASSERT_EQ (juce::JSON::toString (small, true).length(), 13000);
    EXPECT_EQ (juce::JSON::toString (BugReporter::trimmedSystemInfo (small), true), juce::JSON::toString (small, true));
    EXPECT_EQ (BugReporter::trimmedSystemInfo (juce::var ("text")), juce::var ("text")) << "not an object: unchanged";
    EXPECT_TRUE (BugReporter::trimmedSystemInfo ({}).isVoid());
}

TEST (BugReporterOutcome, AnyAnswerMapsToOneOfTheSentences)
{
    const juce::StringArray sentences { kSentSentence, kUnreachableSentence, kRejectedSentence, "Too many reports have been sent recently. Please try again later.", "That email address doesn't look right.", "Please keep the description under 5000 characters." };
    const juce::String answer = R"({"message":"rate limit: email description","id":[1,2.5,-3e400,99999999999999999999]})";
    fuzzRounds (300, [&] (juce::Random& random)
                {
                    const auto parsed = SafeJson::parse (mutated (answer, random));
                    const auto [result, logLine] = BugReporter::outcome (true, parsed, random.nextBool());
                    ASSERT_TRUE (sentences.contains (result.message)) << result.message;
                    ASSERT_FALSE (logLine.containsAnyOf ("\r\n"));
                    if (result.status != BugReporter::Status::sent)
                        ASSERT_EQ (result.reportId, 0); });
}
