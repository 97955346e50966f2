/*
 * Runs a throwaway PipeWire daemon for a test and points this process's environment at it. The
 * constructor writes the configuration into a temporary folder and redirects the runtime variables
 * there, so they are in place before start() forks a daemon that inherits them. start() then polls
 * until the daemon answers, has exited or runs out of time. The process id ties the calls
 * together: it is above zero only while there is a child still to be reaped.
 */
#include "support/PrivatePipeWire.h"

#include "platform/PipeWireLiveOutput.h"
#include "support/TemporaryFolder.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// tools/lib/private-pipewire.sh starts the same daemon for the application tests from this text.
const char* const kConfig = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-link-factory }
]
)";

// The flag tells an unset variable from one set to nothing, since both leave an empty string in
// value.
void keep (const char* name, juce::String& value, bool& had)
{
    const char* now = std::getenv (name);
    had = now != nullptr;
    value = had ? juce::String (now) : juce::String();
}

void restore (const char* name, const juce::String& value, bool had)
{
    if (had)
        ::setenv (name, value.toRawUTF8(), 1);
    else
        ::unsetenv (name);
}
} // namespace

PrivatePipeWire::PrivatePipeWire()
{
    if (const auto made = makeTemporaryFolder ("tonarium-pipewire-"); ! made.empty())
    {
        folder = juce::File (juce::String (made));
        folder.getChildFile ("daemon.conf").replaceWithText (kConfig);
    }
    // Read before the variables are overwritten below, or the destructor would put the temporary
    // folder back as the old value.
    keep ("XDG_RUNTIME_DIR", previousXdg, hadXdg);
    keep ("PIPEWIRE_RUNTIME_DIR", previousPipeWire, hadPipeWire);
    ::setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("PIPEWIRE_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("PIPEWIRE_REMOTE");
}

PrivatePipeWire::~PrivatePipeWire()
{
    // The daemon goes first, as it keeps its socket, lock and log in the folder deleted below.
    kill();
    restore ("XDG_RUNTIME_DIR", previousXdg, hadXdg);
    restore ("PIPEWIRE_RUNTIME_DIR", previousPipeWire, hadPipeWire);
    if (folder != juce::File())
        folder.deleteRecursively();
}

bool PrivatePipeWire::start (juce::String& error)
{
    kill();
    if (folder == juce::File())
    {
        error = "Could not make a folder for the PipeWire daemon.";
        return false;
    }
    // A daemon ended by SIGKILL cannot remove its own socket; a leftover one would make the
    // exists() check below pass before the new daemon listens.
    folder.getChildFile ("pipewire-0").deleteFile();
    folder.getChildFile ("pipewire-0.lock").deleteFile();
    const auto log = folder.getChildFile ("daemon.log");
    const auto config = folder.getChildFile ("daemon.conf").getFullPathName();

    pid = ::fork();
    if (pid == 0)
    {
        if (auto* out = std::freopen (log.getFullPathName().toRawUTF8(), "w", stdout); out != nullptr)
            ::dup2 (::fileno (out), STDERR_FILENO);
        ::execlp ("pipewire", "pipewire", "-c", config.toRawUTF8(), (char*) nullptr);
        // Reached only when exec fails. It skips the exit handlers copied from the test process,
        // and the parent's waitpid reports the early end.
        std::_Exit (127);
    }
    if (pid < 0)
    {
        error = "Could not fork the PipeWire daemon.";
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        int status = 0;
        // WNOHANG returns 0 while the daemon runs. A match has already reaped it, so the id is
        // dropped lest kill() signal an unrelated process.
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            error = "The PipeWire daemon exited at once: " + log.loadFileAsString();
            return false;
        }
        if (folder.getChildFile ("pipewire-0").exists() && PipeWireLiveOutput::daemonAnswers (500))
            return true;
        juce::Thread::sleep (20);
    }
    error = "The PipeWire daemon did not answer within 10 s: " + log.loadFileAsString();
    kill();
    return false;
}

void PrivatePipeWire::kill()
{
    // Also guards the call below: a pid of -1 would signal every process this user may signal, and
    // 0 the whole process group.
    if (pid <= 0)
        return;
    ::kill (pid, SIGKILL);
    int status = 0;
    ::waitpid (pid, &status, 0);
    pid = -1;
}
