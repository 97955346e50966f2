#include "engine/midi/TestMidiPipeInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace
{
class Collect final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        notes.add (m.getNoteNumber());
    }

    int count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return notes.size();
    }

    juce::Array<int> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (notes, {});
    }

    std::mutex lock;
    juce::Array<int> notes;
};

bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 200; ++i)
    {
        if (condition())
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

void writeAll (const juce::String& path, std::initializer_list<uint8_t> bytes)
{
    const int fd = ::open (path.toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    const std::vector<uint8_t> data (bytes);
    ASSERT_EQ (::write (fd, data.data(), data.size()), (ssize_t) data.size());
    ::close (fd);
}
} // namespace

TEST (TestMidiPipeInput, ReadsWritersThatComeAndGoAndStopsDeliveringOnRemoval)
{
    const auto folder = juce::File::createTempFile ("pipe");
    folder.createDirectory();
    const auto path = folder.getChildFile ("midi").getFullPathName();

    // Started before the pipe exists: it waits for it.
    TestMidiPipeInput input (path);
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);

    Collect listener;
    input.addListener (&listener);
    input.addListener (&listener);

    writeAll (path, { 0x90, 60, 100 });
    ASSERT_TRUE (waitFor ([&]
                          { return listener.count() > 0; }));
    EXPECT_EQ (listener.take(), juce::Array<int> (60)) << "a listener added twice hears once";

    // A second writer after the first has gone, continuing its running status.
    writeAll (path, { 64, 100, 67, 100 });
    ASSERT_TRUE (waitFor ([&]
                          { return listener.count() == 2; }));
    EXPECT_EQ (listener.take(), juce::Array<int> (64, 67));

    input.removeListener (&listener);
    writeAll (path, { 0x90, 72, 100 });
    juce::Thread::sleep (100);
    EXPECT_TRUE (listener.take().isEmpty());

    folder.deleteRecursively();
}
