#include "engine/midi/TestMidiPipeInput.h"

#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

/** A folder of its own for the pipe, removed with all in it at the end. */
struct PipeFolder
{
    PipeFolder() { folder.createDirectory(); }
    ~PipeFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("pipes");
    const juce::String path = folder.getChildFile ("midi").getFullPathName();
};

void writeAll (const juce::String& path, std::initializer_list<uint8_t> bytes)
{
    const int fd = ::open (path.toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    const std::vector<uint8_t> data (bytes);
    ASSERT_EQ (::write (fd, data.data(), data.size()), (ssize_t) data.size());
    ::close (fd);
}

/** A pipe made at the path before its input starts, and one listener on it. */
class TestMidiPipeInputOnAPipe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (::mkfifo (pipe.path.toRawUTF8(), 0600), 0);
        input = std::make_unique<TestMidiPipeInput> (pipe.path);
        input->addListener (&listener);
    }

    void TearDown() override
    {
        if (input != nullptr)
            input->removeListener (&listener);
    }

    const PipeFolder pipe;
    const juce::String& path = pipe.path;
    Collect listener;
    std::unique_ptr<TestMidiPipeInput> input;
};
} // namespace

TEST (TestMidiPipeInput, ReadsWritersThatComeAndGoAndStopsDeliveringOnRemoval)
{
    const PipeFolder pipe;
    const auto& path = pipe.path;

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
}

TEST_F (TestMidiPipeInputOnAPipe, ManyShortWritersLoseNoMessage)
{
    // Writers on several threads, each opening the pipe, writing one whole note-on and closing
    // it at once, as scripts do with one printf per message.
    constexpr int kThreads = 4, kWritersEach = 250;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back ([this, &failures, t]
                              {
                                  for (int i = 0; i < kWritersEach; ++i)
                                  {
                                      const int fd = ::open (path.toRawUTF8(), O_WRONLY);
                                      const uint8_t message[] { (uint8_t) (0x90 | t), (uint8_t) (i % 128), 100 };
                                      if (fd < 0 || ::write (fd, message, sizeof (message)) != (ssize_t) sizeof (message))
                                          ++failures;
                                      if (fd >= 0)
                                          ::close (fd);
                                  } });
    for (auto& w : writers)
        w.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_TRUE (waitFor ([&]
                          { return listener.count() >= kThreads * kWritersEach; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (listener.count(), kThreads * kWritersEach);
}

TEST_F (TestMidiPipeInputOnAPipe, APipeMadeAnewAtThePathIsReadToo)
{
    writeAll (path, { 0x90, 60, 100 });
    ASSERT_TRUE (waitFor ([&]
                          { return listener.count() == 1; }));

    // A script removes the pipe and makes it again: a writer that will not wait for a reader
    // finds one on the new pipe within a few rechecks.
    ASSERT_EQ (::unlink (path.toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
    int fd = -1;
    EXPECT_TRUE (waitFor ([&]
                          { return (fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        << "no reader on the new pipe";
    if (fd >= 0)
    {
        const uint8_t message[] { 0x90, 64, 100 };
        EXPECT_EQ (::write (fd, message, sizeof (message)), (ssize_t) sizeof (message));
        ::close (fd);
        EXPECT_TRUE (waitFor ([&]
                              { return listener.count() == 2; }));
        EXPECT_EQ (listener.take(), juce::Array<int> (60, 64));
    }
}

// The reader sleeps while nothing comes: waiting for its pipe to be made, and reading it once it
// is, it does not wake in the 1.5 s each phase waits (a reader looking every 100 ms woke fifteen
// times), and a pipe made or bytes written after still reach it.
TEST (TestMidiPipeInput, TheReaderSleepsUntilThePipeIsMadeAndUntilBytesCome)
{
    const PipeFolder pipe;
    TestMidiPipeInput input (pipe.path);
    Collect listener;
    input.addListener (&listener);
    const auto quietWakeups = []
    {
        juce::Thread::sleep (100); // the reader into its sleep
        const auto before = threadWakeups ("Test MIDI pipe");
        juce::Thread::sleep (1500);
        return threadWakeups ("Test MIDI pipe") - before;
    };

    EXPECT_LE (quietWakeups(), 1) << "waiting for the pipe";
    ASSERT_EQ (::mkfifo (pipe.path.toRawUTF8(), 0600), 0);
    writeAll (pipe.path, { 0x90, 60, 100 });
    ASSERT_TRUE (waitFor ([&]
                          { return listener.count() == 1; }));

    EXPECT_LE (quietWakeups(), 1) << "reading the pipe";
    writeAll (pipe.path, { 0x90, 64, 100 });
    EXPECT_TRUE (waitFor ([&]
                          { return listener.count() == 2; }));
    input.removeListener (&listener);
}
