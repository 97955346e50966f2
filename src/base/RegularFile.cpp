#include "base/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile
{
bool check (const juce::File& file)
{
    struct stat info
    {
    };

    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

ReadOutcome read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& into)
{
    if (! check (file))
        return ReadOutcome::notRegular;

    // Non-blocking, so that a FIFO put in place after the check cannot hold the open.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return ReadOutcome::unreadable;

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return ReadOutcome::notRegular;

    if (info.st_size > maxBytes)
        return ReadOutcome::tooLarge;

    into.setSize ((size_t) info.st_size);
    size_t done = 0;

    while (done < into.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (into.getData()) + done, into.getSize() - done);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break; // the file shrank: keep what was there

        done += (size_t) got;
    }

    into.setSize (done);
    return ReadOutcome::ok;
}

juce::String textOf (const void* data, size_t numBytes)
{
    // Past the mark, JUCE looks at the first character before it checks the length.
    if (numBytes == 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        return {};

    return juce::String::createStringFromData (data, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));
}

std::optional<juce::String> readText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;

    if (read (file, maxBytes, bytes) != ReadOutcome::ok)
        return std::nullopt;

    return textOf (bytes.getData(), bytes.getSize());
}
} // namespace RegularFile
