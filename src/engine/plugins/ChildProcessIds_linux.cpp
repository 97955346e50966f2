/*
 * Finds a freshly started helper by looking through /proc for a child of this process with the
 * right command name, and hands its id out once. The calls share the set of claimed ids, guarded
 * by claimLock: claimNewChild adds an id and reapIfEnded takes it out when the child has ended. A
 * caller has to repeat reapIfEnded until it returns true, or the ended child stays a zombie and
 * its id stays claimed.
 */
#include "engine/plugins/ChildProcessIds.h"

#include <mutex>
#include <set>

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcessIds
{
namespace
{
    constexpr double kExecWaitMs = 2000;

    std::mutex claimLock;
    std::set<int> claimed;

    /** The kernel keeps the first 15 bytes of an executable's name as the process's command name. */
    juce::String commandNameOf (const juce::File& executable)
    {
        return executable.getFileName().substring (0, 15);
    }

    /** Parent id and command name from /proc/<pid>/stat: "pid (comm) state ppid ...". */
    bool readStat (int pid, int& parent, juce::String& command)
    {
        const auto text = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto open = text.indexOfChar ('(');
        // The name may hold spaces and parentheses itself, so the last ')' ends it: "41 (a) b) S
        // 7" gives the command "a) b", state S and parent 7.
        const auto close = text.lastIndexOfChar (')');

        if (open < 0 || close < open)
            return false;

        command = text.substring (open + 1, close);
        const auto fields = juce::StringArray::fromTokens (text.substring (close + 1).trim(), " ", {});

        if (fields.size() < 2)
            return false;

        parent = fields[1].getIntValue();
        return true;
    }

    int claimNewChildNow (const juce::String& wanted)
    {
        const int self = (int) getpid();
        // Held over the whole search, so that looking an id up and inserting it are one step and
        // two launches cannot take the same child.
        const std::lock_guard<std::mutex> sl (claimLock);

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const int pid = entry.getFile().getFileName().getIntValue();
            int parent = 0;
            juce::String command;

            // Names that are no number, such as "self", give 0; a process that ended after it was
            // listed has no stat text left and fails readStat.
            if (pid <= 0 || claimed.count (pid) != 0 || ! readStat (pid, parent, command))
                continue;

            if (parent == self && command == wanted)
            {
                claimed.insert (pid);
                return pid;
            }
        }

        return 0;
    }
} // namespace

int claimNewChild (const juce::File& executable)
{
    // A child forked a moment ago may not have become the helper yet.
    const auto wanted = commandNameOf (executable);
    const auto until = juce::Time::getMillisecondCounterHiRes() + kExecWaitMs;

    for (;;)
    {
        if (const int pid = claimNewChildNow (wanted))
            return pid;

        if (juce::Time::getMillisecondCounterHiRes() > until)
            return 0;

        juce::Thread::sleep (2);
    }
}

bool canExecute (const juce::File& executable)
{
    return executable.existsAsFile() && access (executable.getFullPathName().toRawUTF8(), X_OK) == 0;
}

bool reapIfEnded (int processId)
{
    if (processId <= 0)
        return true;

    int status = 0;
    const auto result = waitpid ((pid_t) processId, &status, WNOHANG);

    if (result == 0)
        return false;

    if (result < 0 && errno == EINTR)
        return false;

    const std::lock_guard<std::mutex> sl (claimLock);
    // The kernel may give a collected id to a later helper, which could not be claimed while the
    // old entry stood.
    claimed.erase (processId);
    return true;
}
} // namespace ChildProcessIds
