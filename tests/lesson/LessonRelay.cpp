/*
 * Starts a Python relay process for the tests and steers it over HTTP. The constructor launches
 * the script, which reports its two ports through a file in a fresh folder, and blocks until that
 * file is there, the process ends or the time runs out. After that, setters and queries go through
 * control(), which sends one request and parses the JSON reply. A request that fails yields a void
 * value, so queries then read as 0 or an empty list and setters report nothing.
 */
#include "LessonRelay.h"

#include "lesson/LessonProtocol.h"
#include "support/TestPaths.h"

#include <cstdlib>
#include <thread>

namespace
{
constexpr int kStartTimeoutMs = 120000; // generous: at nice 19 beside busy cores python took over 30 s to start
constexpr int kControlTimeoutMs = 5000;
/** Debian's interpreter, which the web-socket package installs into. */
constexpr const char* kPython = "/usr/bin/python3";
} // namespace

LessonRelay::LessonRelay (const juce::String& keyToUse, std::optional<Tls> tls)
    : apiKey (keyToUse)
    , secure (tls.has_value())
{
    // A proxy from the environment must never see the tests' requests.
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);

    folder = TestPaths::freshFolder ("lesson-relay");
    const auto script = TestPaths::sourceFolder().getChildFile ("tests/lesson/lesson_relay.py");
    const auto portFile = folder.getChildFile ("ports");

    juce::StringArray command { kPython, script.getFullPathName(), portFile.getFullPathName(), apiKey };
    if (tls)
        command.addArray ({ tls->certificate.getFullPathName(), tls->privateKey.getFullPathName() });

    // Flags of 0 ask for none of the child's output, so no pipe has to be drained here. A failed
    // start leaves both ports 0, which isRunning() reports as false.
    if (! process.start (command, 0))
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kStartTimeoutMs;
    // Ends early when the process dies, so a script that fails at once does not cost the full two
    // minutes.
    while (juce::Time::getMillisecondCounter() < deadline && process.isRunning())
    {
        if (portFile.existsAsFile())
        {
            // "4000 4001" gives socketPort 4000 and controlPort 4001. A missing token reads as an
            // empty string and thus as 0, so isRunning() stays false.
            const auto ports = juce::StringArray::fromTokens (portFile.loadFileAsString(), " ", "");
            socketPort = ports[0].getIntValue();
            controlPort = ports[1].getIntValue();
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

LessonRelay::~LessonRelay()
{
    process.kill();
}

juce::String LessonRelay::serviceUrl (const juce::String& host) const
{
    return juce::String (secure ? "https://" : "http://") + host + ":" + juce::String (socketPort);
}

juce::String LessonRelay::socketUrl (const juce::String& host) const
{
    return LessonProtocol::socketUrl (serviceUrl (host), apiKey);
}

juce::var LessonRelay::control (const juce::String& pathAndQuery) const
{
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (kControlTimeoutMs);
    // Plain http on the loopback address even when the relay itself serves TLS, so control needs
    // no certificate.
    auto stream = juce::URL ("http://127.0.0.1:" + juce::String (controlPort) + pathAndQuery).createInputStream (options);
    return stream != nullptr ? juce::JSON::parse (stream->readEntireStreamAsString()) : juce::var();
}

void LessonRelay::setJoinMode (const juce::String& mode)
{
    control ("/join?mode=" + mode);
}

void LessonRelay::setDelayMs (int ms)
{
    control ("/delay?ms=" + juce::String (ms));
}

void LessonRelay::setPresenceDelayMs (int ms)
{
    control ("/presence_delay?ms=" + juce::String (ms));
}

void LessonRelay::addPhantoms (const juce::String& code, int count, int trackedBytes)
{
    control ("/phantoms?count=" + juce::String (count) + "&bytes=" + juce::String (trackedBytes) + "&topic=" + juce::URL::addEscapeChars (LessonProtocol::topicFor (code), true));
}

void LessonRelay::churnPhantoms (const juce::String& code, double perSecond)
{
    control ("/churn?rate=" + juce::String (perSecond) + "&topic=" + juce::URL::addEscapeChars (LessonProtocol::topicFor (code), true));
}

void LessonRelay::pause()
{
    control ("/pause");
}

void LessonRelay::resume()
{
    control ("/resume");
}

void LessonRelay::stall()
{
    control ("/stall");
}

void LessonRelay::dropAll()
{
    control ("/drop");
}

void LessonRelay::closeAll (int code)
{
    control ("/close?code=" + juce::String (code));
}

juce::var LessonRelay::injectFile (const juce::MemoryBlock& bytes, bool binary)
{
    // The counter gives inject-1, inject-2 and so on, so a new injection never overwrites the
    // bytes of an earlier one.
    const auto file = folder.getChildFile ("inject-" + juce::String (++injected));
    file.replaceWithData (bytes.getData(), bytes.getSize());
    if (bytes.isEmpty())
        file.create(); // replaceWithData deletes the file for no data
    return control ("/inject?binary=" + juce::String (binary ? 1 : 0) + "&file=" + juce::URL::addEscapeChars (file.getFullPathName(), true));
}

void LessonRelay::inject (const juce::String& text)
{
    // The byte count leaves out the terminating zero. An empty text gives an empty block, for
    // which injectFile() creates the file itself.
    injectFile (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), false);
}

void LessonRelay::injectBinary (const juce::MemoryBlock& bytes)
{
    injectFile (bytes, true);
}

juce::Array<juce::var> LessonRelay::frames() const
{
    juce::Array<juce::var> list;
    const auto record = control ("/frames"); // kept: the array lives inside it
    if (const auto* array = record.getArray())
        list.addArray (*array);
    return list;
}

juce::StringArray LessonRelay::textsReceived() const
{
    juce::StringArray texts;
    // Fetches the whole record anew on each call; outgoing, closing and binary entries are passed
    // over.
    for (const auto& frame : frames())
        if (frame["dir"] == "in" && frame.hasProperty ("text"))
            texts.add (frame["text"].toString());
    return texts;
}

juce::Array<int> LessonRelay::closeCodes() const
{
    juce::Array<int> codes;
    // A close entry without a code comes back as void and is listed as 1006, the web-socket code
    // for an abnormal end.
    for (const auto& frame : frames())
        if (frame["dir"] == "close")
            codes.add (frame["code"].isVoid() ? 1006 : (int) frame["code"]);
    return codes;
}

int LessonRelay::openConnections() const
{
    return (int) control ("/connections")["open"];
}

int LessonRelay::joinedConnections() const
{
    return (int) control ("/connections")["joined"];
}

juce::StringArray LessonRelay::serverNames() const
{
    juce::StringArray names;
    const auto tls = control ("/tls");
    // The array belongs to tls, which therefore has to outlive this loop.
    if (const auto* array = tls["sni"].getArray())
        for (const auto& name : *array)
            names.add (name.toString());
    return names;
}
