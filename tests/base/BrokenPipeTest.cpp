/*
 * Checks that a write to a pipe or socket whose reader has gone comes back as EPIPE rather than as
 * a SIGPIPE, and that signals and mask are afterwards as they were. Cases that could end the
 * process run in death-test children, which report through their exit status: 0 for success,
 * another number for the step that failed. The rest run in the test process itself, so one that
 * changes the signal mask has to put it back.
 */
#include "base/BrokenPipe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** A connected pair of descriptors, [0] read from and [1] written to, of one kind. */
struct PeerKind
{
    const char* name;
    bool (*make) (int ends[2]);
};

const PeerKind kPeerKinds[] {
    { "pipe", [] (int ends[2])
      { return ::pipe (ends) == 0; } },
    { "stream socket", [] (int ends[2])
      { return ::socketpair (AF_UNIX, SOCK_STREAM, 0, ends) == 0; } },
    { "packet socket", [] (int ends[2])
      { return ::socketpair (AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0; } },
};

bool sigPipeBlocked()
{
    sigset_t mask;
    sigemptyset (&mask);
    // With a null new set this changes nothing and only reads the calling thread's mask.
    pthread_sigmask (SIG_BLOCK, nullptr, &mask);
    return sigismember (&mask, SIGPIPE) == 1;
}

bool sigPipeWaiting()
{
    sigset_t waiting;
    sigemptyset (&waiting);
    // A signal stays pending only while it is blocked; an unblocked one would be delivered at once
    // and never show here.
    sigpending (&waiting);
    return sigismember (&waiting, SIGPIPE) == 1;
}

/** In the death test's child, under the default disposition: writes to a peer whose reader has
    closed. The exit status says what went wrong; 0 when the write failed with EPIPE and left no
    signal, no mask and the descriptor open behind. A write that raises SIGPIPE ends the child by
    it. */
[[noreturn]] void writeAfterTheReaderLeft (const PeerKind& kind)
{
    // An ignored signal stays ignored across fork and exec. Without this reset an inherited
    // SIG_IGN would yield EPIPE by itself and the test would prove nothing.
    std::signal (SIGPIPE, SIG_DFL);
    int ends[2];
    if (! kind.make (ends))
        _exit (10);
    ::close (ends[0]);
    const char byte = 'x';
    errno = 0;
    const auto written = BrokenPipe::write (ends[1], &byte, 1);
    // Copied before any further call can overwrite errno.
    const int error = errno;
    if (written != -1)
        _exit (11);
    if (error != EPIPE)
        _exit (12);
    if (sigPipeWaiting())
        _exit (13);
    if (sigPipeBlocked())
        _exit (14);
    if (BrokenPipe::write (ends[1], &byte, 1) != -1 || errno != EPIPE) // the same again: still no signal
        _exit (15);
    _exit (0);
}
} // namespace

TEST (BrokenPipeDeathTest, AWriteAfterTheReaderLeftFailsWithEpipeInsteadOfEndingTheProcess)
{
    // In this style the child runs the binary afresh and passes through the test up to the
    // EXPECT_EXIT it was started for.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto& kind : kPeerKinds)
    {
        SCOPED_TRACE (kind.name);
        EXPECT_EXIT (writeAfterTheReaderLeft (kind), ::testing::ExitedWithCode (0), "");
    }
}

TEST (BrokenPipe, AReaderThatStaysGetsEveryByte)
{
    for (const auto& kind : kPeerKinds)
    {
        SCOPED_TRACE (kind.name);
        int ends[2];
        ASSERT_TRUE (kind.make (ends));
        const char sent[] = "chord";
        // sizeof counts the closing zero, so "chord" travels as 6 bytes and arrives as a
        // terminated string.
        EXPECT_EQ (BrokenPipe::write (ends[1], sent, sizeof (sent)), (ssize_t) sizeof (sent));
        char got[sizeof (sent)] = {};
        EXPECT_EQ (::read (ends[0], got, sizeof (got)), (ssize_t) sizeof (sent));
        EXPECT_STREQ (got, sent);
        EXPECT_FALSE (sigPipeBlocked());
        ::close (ends[0]);
        ::close (ends[1]);
    }
}

TEST (BrokenPipe, ASigpipeThatWasAlreadyWaitingIsLeftForItsOwner)
{
    sigset_t pipeOnly, previous;
    sigemptyset (&pipeOnly);
    sigaddset (&pipeOnly, SIGPIPE);
    // Blocking has to come before raising, or the default action would end the test process.
    ASSERT_EQ (pthread_sigmask (SIG_BLOCK, &pipeOnly, &previous), 0);
    ASSERT_EQ (pthread_kill (pthread_self(), SIGPIPE), 0);
    ASSERT_TRUE (sigPipeWaiting());

    int ends[2];
    ASSERT_EQ (::pipe (ends), 0);
    ::close (ends[0]);
    const char byte = 'x';
    EXPECT_EQ (BrokenPipe::write (ends[1], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    EXPECT_TRUE (sigPipeWaiting()) << "the earlier signal is not ours to take";
    EXPECT_TRUE (sigPipeBlocked()) << "the caller's mask is kept";
    ::close (ends[1]);

    const timespec none = {};
    // The zero timeout polls instead of waiting. The signal must be taken before the old mask
    // returns, since unblocking would deliver it.
    EXPECT_EQ (sigtimedwait (&pipeOnly, nullptr, &none), SIGPIPE);
    EXPECT_FALSE (sigPipeWaiting()) << "one SIGPIPE was waiting, and it is taken now";
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

TEST (BrokenPipeDeathTest, AProcessThatIgnoresItGetsEpipeFromAPlainWrite)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            std::signal (SIGPIPE, SIG_DFL);
            BrokenPipe::ignoreInThisProcess();
            int ends[2];
            if (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends) != 0)
                _exit (10);
            ::close (ends[0]);
            const char byte = 'x';
            const bool failed = ::write (ends[1], &byte, 1) == -1 && errno == EPIPE;
            _exit (failed ? 0 : 11);
        },
        ::testing::ExitedWithCode (0),
        "");
}
