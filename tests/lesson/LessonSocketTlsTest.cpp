/*
 * Runs the lesson socket against a local relay that speaks TLS, using certificates made by the
 * openssl command line. The suite builds two authorities and three server certificates once; each
 * test then sets which authority the client trusts, starts a relay with one of the certificates
 * and opens a socket to it. The trust setting is static in LessonSocket, so it is set before
 * connecting and cleared after each test. Socket callbacks arrive while the test pumps the message
 * loop, and the checks compare what the client saw with what the relay recorded.
 */
#include "lesson/LessonSocket.h"

#include "LessonRelay.h"
#include "lesson/LessonProtocol.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kOpensslTimeoutMs = 20000;

/** Runs openssl; true when it finished with status 0. */
bool openssl (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { "openssl" };
    command.addArray (args);
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;
    // Read before waiting: a child blocked on a full pipe would not finish.
    const auto output = process.readAllProcessOutput();
    const bool finished = process.waitForProcessToFinish (kOpensslTimeoutMs);
    if (! finished || process.getExitCode() != 0)
    {
        ADD_FAILURE() << "openssl " << args.joinIntoString (" ") << ": " << output;
        return false;
    }
    return true;
}

// Spliced into `openssl req` to make a P-256 key along with the request; -nodes leaves the key
// file unencrypted, so no passphrase is asked for.
const juce::StringArray kEcKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

/** Certificate authorities and server certificates made at test time, valid for two days. */
struct TestPki
{
    juce::File folder = TestPaths::freshFolder ("lesson-pki");

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Self-signed through -x509. Leaves name.pem and name.key, which makeServer reads when it
    // signs, so the authority has to exist first.
    bool makeAuthority (const juce::String& name)
    {
        juce::StringArray args { "req", "-x509" };
        args.addArray (kEcKey);
        args.addArray ({ "-keyout", file (name + ".key").getFullPathName(), "-out", file (name + ".pem").getFullPathName(), "-days", "2", "-subj", "/CN=Tonarium test authority " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
        return openssl (args);
    }

    /** A server certificate for the given subject alternative names, signed by an authority. */
    bool makeServer (const juce::String& name, const juce::String& authority, const juce::String& altNames)
    {
        const auto extensions = file (name + ".ext");
        extensions.replaceWithText ("subjectAltName=" + altNames + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");

        juce::StringArray request { "req" };
        request.addArray (kEcKey);
        request.addArray ({ "-keyout", file (name + ".key").getFullPathName(), "-out", file (name + ".csr").getFullPathName(), "-subj", "/CN=" + name });
        // Signing needs the .csr of the first run, so && skips it when that failed.
        // -CAcreateserial makes the authority's serial file if there is none yet.
        return openssl (request)
               && openssl ({ "x509", "-req", "-in", file (name + ".csr").getFullPathName(), "-CA", file (authority + ".pem").getFullPathName(), "-CAkey", file (authority + ".key").getFullPathName(), "-CAcreateserial", "-out", file (name + ".pem").getFullPathName(), "-days", "2", "-extfile", extensions.getFullPathName() });
    }

    LessonRelay::Tls server (const juce::String& name) const { return { file (name + ".pem"), file (name + ".key") }; }
};

class LessonSocketTls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pki = std::make_unique<TestPki>();
        // Authorities come before the certificates they sign, and the chain stops at the first
        // failure. "wrong-host" differs from "loopback" in its names, "other-issuer" in its
        // authority, so each refusal tested below has one cause.
        ready = pki->makeAuthority ("ca") && pki->makeAuthority ("other-ca")
                && pki->makeServer ("loopback", "ca", "IP:127.0.0.1,DNS:localhost")
                && pki->makeServer ("wrong-host", "ca", "DNS:wrong.example")
                && pki->makeServer ("other-issuer", "other-ca", "IP:127.0.0.1,DNS:localhost");
    }

    static void TearDownTestSuite() { pki.reset(); }

    // A fatal failure in SetUp keeps the test body from running without its certificates.
    void SetUp() override { ASSERT_TRUE (ready); }
    void TearDown() override { LessonSocket::trustExtraAuthoritiesForTesting ({}); }

    // Static because GoogleTest makes a new fixture object for each test, while the certificates
    // serve the whole suite.
    static inline std::unique_ptr<TestPki> pki;
    static inline bool ready = false;
};

struct Outcome
{
    // Counts, not flags, so that a callback that fires twice fails the test.
    int opened = 0, closed = 0;
    bool joined = false;
};

/** Connects to the relay, joins when open, and reports what happened. */
Outcome connect (const LessonRelay& relay, const juce::String& host)
{
    LessonSocket socket;
    Outcome outcome;
    socket.onOpen = [&]
    {
        ++outcome.opened;
        socket.send (LessonProtocol::joinFrame (LessonProtocol::topicFor ("TLS1")));
    };
    socket.onClosed = [&]
    { ++outcome.closed; };
    socket.onMessage = [&] (const juce::String& text)
    { outcome.joined = outcome.joined || juce::JSON::parse (text)["payload"]["status"] == "ok"; };

    socket.open (relay.socketUrl (host));
    // Ends on a join or a close. A timeout leaves joined false and closed 0, which differs from a
    // refusal's closed 1, so a hang is not taken for a refusal.
    pumpMessagesUntil ([&]
                       { return outcome.joined || outcome.closed > 0; },
                       20000);
    return outcome;
}
} // namespace

TEST_F (LessonSocketTls, ConnectsOnlyToACertificateOfATrustedAuthorityForTheHost)
{
    struct Case
    {
        const char* server;
        const char* trusted; // "" = the system's authorities only
        const char* host;
        bool connects;
    };
    const Case cases[] {
        { "loopback", "ca", "127.0.0.1", true },
        { "loopback", "ca", "localhost", true },
        { "loopback", "", "127.0.0.1", false },         // untrusted
        { "loopback", "other-ca", "127.0.0.1", false }, // trusted, but not its issuer
        { "other-issuer", "ca", "127.0.0.1", false },   // issued by an authority not trusted
        { "wrong-host", "ca", "127.0.0.1", false },     // trusted, for another host
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.server) + " / trusting " + c.trusted + " / " + c.host);
        LessonSocket::trustExtraAuthoritiesForTesting (juce::String (c.trusted).isEmpty() ? juce::File() : pki->file (juce::String (c.trusted) + ".pem"));

        LessonRelay relay ("tls-key", pki->server (c.server));
        ASSERT_TRUE (relay.isRunning());

        const auto outcome = connect (relay, c.host);
        EXPECT_EQ (outcome.joined, c.connects);
        // A refusal surfaces as one onClosed with no onOpen.
        EXPECT_EQ (outcome.opened, c.connects ? 1 : 0);
        EXPECT_EQ (outcome.closed, c.connects ? 0 : 1);
        // A refused peer never saw a frame, the key-carrying upgrade request included.
        if (! c.connects)
        {
            EXPECT_TRUE (relay.textsReceived().isEmpty());
        }
    }
}

TEST_F (LessonSocketTls, SendsTheServerNameForHostNamesOnly)
{
    LessonSocket::trustExtraAuthoritiesForTesting (pki->file ("ca.pem"));
    LessonRelay relay ("tls-key", pki->server ("loopback"));
    ASSERT_TRUE (relay.isRunning());

    ASSERT_TRUE (connect (relay, "localhost").joined);
    ASSERT_TRUE (connect (relay, "127.0.0.1").joined);
    // One entry per connection in order, empty where the client sent no name: the server name
    // extension carries DNS names, not IP addresses.
    EXPECT_EQ (relay.serverNames(), (juce::StringArray { "localhost", "" }));
}

// Long texts span several TLS records and several reads and writes of the stream below the web
// socket; both endings then run the TLS close.
TEST_F (LessonSocketTls, CarriesLongTextsBothWaysAndClosesEitherWay)
{
    LessonSocket::trustExtraAuthoritiesForTesting (pki->file ("ca.pem"));
    LessonRelay relay ("tls-key", pki->server ("loopback"));
    ASSERT_TRUE (relay.isRunning());

    juce::String longText;
    for (int line = 0; longText.getNumBytesAsUTF8() < 50000; ++line)
        longText << "line " << line << juce::String (juce::CharPointer_UTF8 (" \xc3\xa9\xe2\x99\xaf\n"));

    enum class Ending
    {
        byUs,
        byTheServer
    };
    for (const auto ending : { Ending::byUs, Ending::byTheServer })
    {
        SCOPED_TRACE ((int) ending);
        // The relay outlives both rounds and keeps its codes, so the second round starts with the
        // first one's code in the list and waits for the list to grow.
        const auto endedBefore = relay.closeCodes().size();
        LessonSocket socket;
        int opened = 0, closed = 0;
        juce::StringArray messages;
        socket.onOpen = [&]
        { ++opened; };
        socket.onClosed = [&]
        { ++closed; };
        socket.onMessage = [&] (const juce::String& text)
        { messages.add (text); };

        socket.open (relay.socketUrl ("localhost"));
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return opened == 1; },
                                        20000));
        socket.send (longText);
        relay.inject ("back: " + longText);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return relay.textsReceived().contains (longText) && messages.size() == 1; }));
        EXPECT_EQ (messages[0], "back: " + longText);

        if (ending == Ending::byUs)
            socket.close();
        else
            relay.closeAll (1000);

        // After our own close() just the relay's code is awaited, as onClosed is not expected on
        // our side.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return relay.closeCodes().size() > endedBefore && (ending == Ending::byUs || closed > 0); }));
        EXPECT_EQ (relay.closeCodes().getLast(), 1000);
        // The condition is never true, so this pumps the full 200 ms and gives a late or second
        // callback time to show in the counts.
        pumpMessagesUntil ([]
                           { return false; },
                           200);
        EXPECT_EQ (closed, ending == Ending::byUs ? 0 : 1);
        EXPECT_EQ (opened, 1);
    }
}
