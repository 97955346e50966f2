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
    int readEnd = -1, keepAliveEnd = -1;

    while (! threadShouldExit())
    {
        if (readEnd < 0)
        {
            struct stat info
            {
            };
            if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode))
            {
                wait (250);
                continue;
            }

            // Non-blocking, so the open never waits for a writer; our own idle write end keeps
            // the pipe from reading as closed each time an outside writer goes away.
            readEnd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (readEnd < 0)
            {
                wait (250);
                continue;
            }
            keepAliveEnd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            parser.reset();
        }

        pollfd request { readEnd, POLLIN, 0 };
        const auto ready = ::poll (&request, 1, 100);

        if (ready <= 0)
            continue;

        uint8_t buffer[512];
        const auto got = ::read (readEnd, buffer, sizeof (buffer));

        if (got > 0)
        {
            deliverBytes (buffer, (size_t) got);
            continue;
        }

        if (got == 0 || (errno != EAGAIN && errno != EINTR))
        {
            // Closed or broken (the pipe was replaced): open it afresh.
            ::close (readEnd);
            if (keepAliveEnd >= 0)
                ::close (keepAliveEnd);
            readEnd = keepAliveEnd = -1;
            wait (50);
        }
    }

    if (readEnd >= 0)
        ::close (readEnd);
    if (keepAliveEnd >= 0)
        ::close (keepAliveEnd);
}
