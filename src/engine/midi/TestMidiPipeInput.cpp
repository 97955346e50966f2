#include "engine/midi/TestMidiPipeInput.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

TestMidiPipeInput::TestMidiPipeInput (const juce::String& pipePath)
    : juce::Thread ("Tonarium test MIDI pipe")
    , path (pipePath)
{
    startThread();
}

TestMidiPipeInput::~TestMidiPipeInput()
{
    stopThread (2000);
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

void TestMidiPipeInput::run()
{
    constexpr int kPollMs = 100;
    constexpr int kRecheckPathMs = 250; // how often the path is looked at for a new pipe
    int pipeEnd = -1;
    ino_t openedInode = 0;
    auto lastCheckMs = juce::Time::getMillisecondCounter();

    const auto pipeAtPath = [this] (struct stat& info)
    { return ::stat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode); };

    while (! threadShouldExit())
    {
        if (pipeEnd < 0)
        {
            struct stat info
            {
            };
            if (! pipeAtPath (info))
            {
                wait (kRecheckPathMs);
                continue;
            }

            // Read and write: the pipe then always has a writer (this end), so it never reads as
            // closed between two outside writers and its buffer is never dropped under them; and
            // the open never waits for a writer.
            pipeEnd = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (pipeEnd < 0)
            {
                wait (kRecheckPathMs);
                continue;
            }
            openedInode = info.st_ino;
            parser.reset();
        }

        pollfd request { pipeEnd, POLLIN, 0 };
        const auto ready = ::poll (&request, 1, kPollMs);

        if (ready > 0)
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
                wait (50);
                continue;
            }
        }

        // A pipe made anew at the path (removed and made again) gets writers this end never
        // sees: follow it, once everything written to the old one has been read.
        const auto now = juce::Time::getMillisecondCounter();
        if (ready == 0 && now - lastCheckMs >= (juce::uint32) kRecheckPathMs)
        {
            lastCheckMs = now;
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
}
