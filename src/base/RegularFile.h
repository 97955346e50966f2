#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Opening files named by outside input (a saved setting, a layout, a drop, a pack) only when
    they are regular files. A device such as /dev/zero reads for ever while its size reads 0, a
    FIFO blocks at open and a directory reads nothing: each is refused at once, before any reader
    opens it. [[ any_thread ]]
*/
namespace RegularFile
{
/** True when the path (symbolic links followed) names an existing regular file. Opens nothing. */
bool check (const juce::File& file);

enum class ReadOutcome
{
    ok,
    notRegular, ///< missing, a directory, a device, a FIFO or a socket
    tooLarge,   ///< larger than the caller's limit
    unreadable
};

/** Reads a whole regular file of at most maxBytes. The file is opened without blocking and
    checked again through the open handle, so a path swapped for a FIFO or device in between is
    still refused. */
ReadOutcome read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& into);

/** Bytes read from a file as text, as JUCE reads text files (a byte-order mark chooses UTF-16,
    bytes that are not UTF-8 are read as Windows-1252), except that a UTF-8 byte-order mark
    alone is empty text: JUCE reads one byte past such a buffer. */
juce::String textOf (const void* data, size_t numBytes);

/** A settings or layout file's text as JUCE reads text files (a byte-order mark chooses UTF-16),
    or nothing when read() would not give ok. */
std::optional<juce::String> readText (const juce::File& file, juce::int64 maxBytes);
} // namespace RegularFile
