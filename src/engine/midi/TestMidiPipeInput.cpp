#include "engine/midi/TestMidiPipeInput.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

TestMidiPipeInput::TestMidiPipeInput (const juce::String& pipePath)
    : juce::Thread ("Test MIDI pipe") // Linux keeps 15 bytes of a name
    , path (pipePath)
    , wakeUp (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    startThread();
}

TestMidiPipeInput::~TestMidiPipeInput()
{
    signalThreadShouldExit();
    if (wakeUp >= 0)
        ::eventfd_write (wakeUp, 1);
    stopThread (2000);
    if (wakeUp >= 0)
        ::close (wakeUp);
}

std::unique_ptr<TestMidiPipeInput> TestMidiPipeInput::fromEnvironment()
{
    const auto value = juce::SystemStats::getEnvironmentVariable (kEnvironmentVariable, {});
    if (value.isEmpty())
        return {};

    return std::make_unique<TestMidiPipeInput> (value);
}

void TestMidiPipeInput::addListener (juce::MidiInputCallback* listener)
{
    const std::lock_guard<std::mutex> guard (listenerLock);
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void TestMidiPipeInput::removeListener (juce::MidiInputCallback* listener)
{
    const std::lock_guard<std::mutex> guard (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

bool TestMidiPipeInput::hasListener (juce::MidiInputCallback* listener) const
{
    const std::lock_guard<std::mutex> guard (listenerLock);
    return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
}

void TestMidiPipeInput::deliverBytes (const uint8_t* bytes, size_t count)
{
    parser.feed (bytes, count, [this] (const juce::MidiMessage& parsed)
                 {
                     const juce::MidiMessage message (parsed, juce::Time::getMillisecondCounterHiRes() * 0.001);
                     const std::lock_guard<std::mutex> guard (listenerLock);
                     for (auto* listener : listeners)
                         listener->handleIncomingMidiMessage (nullptr, message); });
}

namespace
{
/** What the notices waiting on an inotify descriptor tell of the pipe's folder. */
struct FolderNotices
{
    bool namePipe = false;  // a file of the pipe's name was made, removed or renamed
    bool watchGone = false; // the folder was removed or moved: the watch no longer follows the path
};

FolderNotices readNotices (int changes, const juce::String& pipeName)
{
    alignas (inotify_event) char buffer[4096];
    FolderNotices notices;
    for (;;)
    {
        const auto got = ::read (changes, buffer, sizeof (buffer));
        if (got <= 0)
            return notices;
        for (ssize_t at = 0; at + (ssize_t) sizeof (inotify_event) <= got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
            notices.namePipe = notices.namePipe || (event->len > 0 && pipeName == juce::String::fromUTF8 (event->name));
            notices.watchGone = notices.watchGone || (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
            at += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;
        }
    }
}
} // namespace

void TestMidiPipeInput::run()
{
    constexpr int kRecheckPathMs = 250; // how often the path is looked at where its folder cannot be watched
    int pipeEnd = -1;
    ino_t openedInode = 0;

    const auto pipeAtPath = [this] (struct stat& info)
    { return ::stat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode); };

    // The pipe's folder tells when a pipe is made, removed or renamed at the path, so the thread
    // sleeps until then; where the folder cannot be watched (it does not exist yet), the path is
    // looked at every kRecheckPathMs.
    const juce::File pipeFile (path);
    const auto pipeName = pipeFile.getFileName();
    const int changes = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;
    const auto watchFolder = [&]
    {
        if (watch >= 0)
            ::inotify_rm_watch (changes, watch);
        watch = changes < 0 ? -1 : ::inotify_add_watch (changes, pipeFile.getParentDirectory().getFullPathName().toRawUTF8(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
    };
    // Reads the folder's notices; whether they name the pipe or left the path unwatched.
    const auto takeNotices = [&]
    {
        const auto notices = readNotices (changes, pipeName);
        if (notices.watchGone)
            watchFolder();
        return notices.namePipe || notices.watchGone;
    };
    watchFolder();
    bool pathChanged = false;

    while (! threadShouldExit())
    {
        const bool watching = watch >= 0;
        if (pipeEnd < 0)
        {
            struct stat info
            {
            };
            // Read and write: the pipe then always has a writer (this end), so it never reads as
            // closed between two outside writers and its buffer is never dropped under them; and
            // the open never waits for a writer.
            if (pipeAtPath (info))
                pipeEnd = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (pipeEnd < 0)
            {
                pollfd sleepers[] { { wakeUp, POLLIN, 0 }, { changes, POLLIN, 0 } };
                ::poll (sleepers, watching ? 2 : 1, watching ? -1 : kRecheckPathMs);
                if (! watching)
                    watchFolder();
                else if ((sleepers[1].revents & POLLIN) != 0)
                    takeNotices();
                continue;
            }
            openedInode = info.st_ino;
            parser.reset();
            pathChanged = false;
        }

        // Asleep until bytes come, the path changes or the thread is asked to end; a changed path
        // is looked at once everything written to the open pipe has been read.
        pollfd sleepers[] { { pipeEnd, POLLIN, 0 }, { wakeUp, POLLIN, 0 }, { changes, POLLIN, 0 } };
        const auto ready = ::poll (sleepers, watching ? 3 : 2, pathChanged ? 0 : (watching ? -1 : kRecheckPathMs));

        if ((sleepers[0].revents & POLLIN) != 0)
        {
            uint8_t buffer[512];
            const auto got = ::read (pipeEnd, buffer, sizeof (buffer));
            if (got > 0)
            {
                deliverBytes (buffer, (size_t) got);
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EINTR)
            {
                ::close (pipeEnd);
                pipeEnd = -1;
                continue;
            }
        }

        if (watching && (sleepers[2].revents & POLLIN) != 0)
        {
            pathChanged = takeNotices() || pathChanged;
            continue; // the pipe's last bytes first
        }

        // A pipe made anew at the path (removed and made again) gets writers this end never
        // sees: follow it.
        if (ready == 0 && (pathChanged || ! watching))
        {
            pathChanged = false;
            struct stat info
            {
            };
            if (! pipeAtPath (info) || info.st_ino != openedInode)
            {
                ::close (pipeEnd);
                pipeEnd = -1;
            }
        }
    }

    if (pipeEnd >= 0)
        ::close (pipeEnd);
    if (changes >= 0)
        ::close (changes);
}
