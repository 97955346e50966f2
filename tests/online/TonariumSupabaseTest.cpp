#include "online/TonariumSupabase.h"
#include "LocalHttpServer.h"
#include "online/BuildSettings.h"
#include "online/TonariumDevice.h"

#include <gtest/gtest.h>

namespace
{
struct OverrideSupabase
{
    OverrideSupabase (const juce::String& url, const juce::String& key) { BuildSettings::overrideSupabase (url, key); }
    ~OverrideSupabase() { BuildSettings::overrideSupabase ({}, {}); }
};
} // namespace

TEST (TonariumSupabase, RpcEndpointIgnoresTrailingSlashesOfTheBase)
{
    for (const auto* base : { "https://project.example.co", "https://project.example.co/", "https://project.example.co///" })
    {
        SCOPED_TRACE (base);
        const OverrideSupabase settings (base, "key");
        EXPECT_EQ (TonariumSupabase::rpcEndpoint ("submit_bug_report"), "https://project.example.co/rest/v1/rpc/submit_bug_report");
    }
}

TEST (TonariumSupabase, UnconfiguredBuildRefusesAndSendsNothing)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());

    const OverrideSupabase settings ({}, {});
    if (BuildSettings::supabaseUrl().isNotEmpty())
        GTEST_SKIP() << "this build has a service address";

    EXPECT_FALSE (TonariumSupabase::isConfigured());
    EXPECT_EQ (TonariumSupabase::rpcEndpoint ("submit_bug_report"), juce::String());
    EXPECT_EQ (juce::String (TonariumSupabase::kNotConfigured), "Online services are not configured in this build.");

    bool ok = true;
    const auto answer = TonariumSupabase::postJson (server.baseUrl() + "/rest/v1/rpc/f", "{}", TonariumSupabase::apiKey(), ok, 2000);
    EXPECT_FALSE (ok);
    EXPECT_TRUE (answer.isVoid());
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST (TonariumSupabase, DeviceHashIsSaltedSha256OfTheDeviceId)
{
    const auto hash = TonariumSupabase::deviceHash();
    EXPECT_EQ (hash.length(), 64);
    EXPECT_TRUE (hash.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (hash, TonariumSupabase::deviceHash());
    EXPECT_EQ (hash, TonariumSupabase::deviceHashOf (TonariumDevice::stableDeviceId()));
    EXPECT_NE (hash, juce::String (TonariumDevice::stableDeviceId()));

    // SHA-256 of "0123456789abcdef0123456789abcdef|tonarium-device-1", worked out apart.
    EXPECT_EQ (TonariumSupabase::deviceHashOf ("0123456789abcdef0123456789abcdef"),
               "eb5bd68927b348633e53f757db9713f7548a36f2c6f510b80acd9bf7cfabbb24");
}

TEST (TonariumSupabase, PostsJsonWithTheServiceHeaders)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());
    const OverrideSupabase settings (server.baseUrl() + "/", "header.payload.signature");

    bool ok = false;
    const auto body = juce::String::fromUTF8 (R"({"p_description":"Ünïcode"})");
    const auto answer = TonariumSupabase::postJson (TonariumSupabase::rpcEndpoint ("submit_bug_report"), body, TonariumSupabase::apiKey(), ok, 5000);
    EXPECT_TRUE (ok);
    EXPECT_EQ ((int) answer["status"], 1);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/rest/v1/rpc/submit_bug_report");
    EXPECT_EQ (request["body"].toString(), body);
    EXPECT_EQ (LocalHttpServer::header (request, "apikey"), "header.payload.signature");
    EXPECT_EQ (LocalHttpServer::header (request, "Authorization"), "Bearer header.payload.signature");
    EXPECT_EQ (LocalHttpServer::header (request, "Content-Type"), "application/json");
    EXPECT_EQ (LocalHttpServer::header (request, "Accept"), "application/json");
}

TEST (TonariumSupabase, AnswersBecomeOkAndParsedJsonOrVoid)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());

    struct Case
    {
        const char* scenario;
        bool ok;
        juce::var expected;
    };
    const Case cases[] {
        { "json42", true, 42 },
        { "redirect", true, 42 },
        { "html", true, juce::var() }, // an error page is an answer, but not JSON
        { "404", true, "not found" },  // error statuses are read for their message
        { "500", true, "server error" },
        { "close", false, juce::var() },
        { "stall", false, juce::var() }, // longer than the timeout
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        server.setScenario (c.scenario);

        bool ok = ! c.ok;
        const auto answer = TonariumSupabase::postJson (server.baseUrl() + "/rest/v1/rpc/f", "{}", "key", ok, 1000);
        EXPECT_EQ (ok, c.ok);
        if (c.expected.isString())
            EXPECT_EQ (answer["message"], c.expected);
        else
            EXPECT_EQ (answer, c.expected);
    }

    server.release();

    const auto requests = server.requests();
    ASSERT_GE (requests.size(), 3);
    EXPECT_EQ (requests[2]["path"].toString(), "/redirected");
    EXPECT_EQ (requests[2]["method"].toString(), "POST") << "a 307 keeps the method and body";
    EXPECT_EQ (requests[2]["body"].toString(), "{}");

    bool ok = true;
    EXPECT_TRUE (TonariumSupabase::postJson (LocalHttpServer::closedPortUrl() + "/rest/v1/rpc/f", "{}", "key", ok, 1000).isVoid());
    EXPECT_FALSE (ok);
}
