#include "LocalHttpServer.h"

#include "support/TestPaths.h"

#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
constexpr int kStartTimeoutMs = 30000;
// Only a failure waits this long; a loaded machine may answer slowly.
constexpr int kControlTimeoutMs = 30000;
} // namespace

LocalHttpServer::LocalHttpServer()
{
    // A proxy from the environment must never see the tests' requests.
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);

    const auto script = TestPaths::sourceFolder().getChildFile ("tests/online/local_http_server.py");
    const auto portFile = TestPaths::freshFolder ("http-server").getChildFile ("port");

    // Debian's interpreter when present: a version manager's shim in PATH takes seconds to start on a
    // busy machine.
    const juce::File systemPython ("/usr/bin/python3");
    const auto python = systemPython.existsAsFile() ? systemPython.getFullPathName() : juce::String ("python3");

    if (! process.start (juce::StringArray { python, script.getFullPathName(), portFile.getFullPathName() }, 0))
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kStartTimeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline && process.isRunning())
    {
        if (portFile.existsAsFile())
        {
            port = portFile.loadFileAsString().getIntValue();
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

LocalHttpServer::~LocalHttpServer()
{
    process.kill();
}

juce::String LocalHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

juce::var LocalHttpServer::control (const juce::String& pathAndQuery) const
{
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (kControlTimeoutMs);
    auto stream = juce::URL (baseUrl() + pathAndQuery).createInputStream (options);
    return stream != nullptr ? juce::JSON::parse (stream->readEntireStreamAsString()) : juce::var();
}

void LocalHttpServer::setScenario (const juce::String& name)
{
    control ("/__scenario?name=" + name);
}

void LocalHttpServer::answerWith (int status, const juce::String& body, const juce::String& contentType, const juce::String& location)
{
    control ("/__scenario?name=answer&status=" + juce::String (status) + "&body=" + juce::URL::addEscapeChars (body, true)
             + "&type=" + juce::URL::addEscapeChars (contentType, true) + "&location=" + juce::URL::addEscapeChars (location, true));
}

void LocalHttpServer::release()
{
    control ("/__release");
}

juce::Array<juce::var> LocalHttpServer::requests() const
{
    juce::Array<juce::var> list;
    const auto record = control ("/__requests");
    if (const auto* array = record.getArray())
        list.addArray (*array);
    return list;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (requests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

juce::String LocalHttpServer::header (const juce::var& request, const juce::String& name)
{
    if (const auto* pairs = request["headers"].getArray())
        for (const auto& pair : *pairs)
            if (pair[0].toString().equalsIgnoreCase (name))
                return pair[1].toString();
    return {};
}

juce::String LocalHttpServer::closedPortUrl()
{
    // A socket bound and never listening holds its port for the whole run: connections to it are
    // refused, and no other test's server can be given the port meanwhile, as it could be a port
    // that was merely found free.
    static const int port = []
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof (address);
        if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), size) != 0
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) != 0)
            return 0;
        return (int) ntohs (address.sin_port); // the socket stays open until the process ends
    }();

    return "http://127.0.0.1:" + juce::String (port);
}
